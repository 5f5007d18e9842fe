# The small toolkit helpers every window, row and panel uses (anchors, scaling, scroll and flow panels,
# picture box, clicks, message boxes, pumping, exceptions with their stack).
file(GLOB ZUVA_UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
add_library(zuva_ui STATIC ${ZUVA_UI_SOURCES})
target_include_directories(zuva_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/ui)
target_link_libraries(zuva_ui PUBLIC Qt6::Widgets)

# The main window with its shared state, the size text of the rows and the rows' progress-bar adapter.
add_library(zuva_mainwindow STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/Form1.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Form1.h
  ${CMAKE_CURRENT_SOURCE_DIR}/OrderedMap.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ProgressBarSink.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ProgressBarSink.h
  ${CMAKE_CURRENT_SOURCE_DIR}/SizeText.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SizeText.h
  ${CMAKE_CURRENT_SOURCE_DIR}/UserControlDownloadItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/UserControlDownloadItem.h
  ${CMAKE_CURRENT_SOURCE_DIR}/UserControlSoftItem.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/UserControlSoftItem.h)
target_include_directories(zuva_mainwindow PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zuva_mainwindow PUBLIC zuva_ui zuva_catalogue zuva_download zuva_resources zuva_config zuva_platform
  Qt6::Widgets Qt6::Network)
# Its customer-service handlers live in service/.
target_link_libraries(zuva_mainwindow PUBLIC zuva_service)
