# The catalogue: script URL, fetch, encoding detection, document queries and version comparison.
# No widgets, so it is testable on its own; the main window links it.
add_library(zuva_catalogue STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CatalogDocument.cpp ${CMAKE_CURRENT_LIST_DIR}/CatalogDocument.h
  ${CMAKE_CURRENT_LIST_DIR}/CatalogueError.cpp ${CMAKE_CURRENT_LIST_DIR}/CatalogueError.h
  ${CMAKE_CURRENT_LIST_DIR}/CatalogueLoader.cpp ${CMAKE_CURRENT_LIST_DIR}/CatalogueLoader.h
  ${CMAKE_CURRENT_LIST_DIR}/ClientVersion.cpp ${CMAKE_CURRENT_LIST_DIR}/ClientVersion.h
  ${CMAKE_CURRENT_LIST_DIR}/IntegerText.cpp ${CMAKE_CURRENT_LIST_DIR}/IntegerText.h
  ${CMAKE_CURRENT_LIST_DIR}/ScriptUrl.cpp ${CMAKE_CURRENT_LIST_DIR}/ScriptUrl.h
  ${CMAKE_CURRENT_LIST_DIR}/XmlEncoding.cpp ${CMAKE_CURRENT_LIST_DIR}/XmlEncoding.h)
target_include_directories(zuva_catalogue PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zuva_catalogue
  PUBLIC Qt6::Core Qt6::Network Qt6::Concurrent zuva_config
  PRIVATE pugixml::pugixml)
