#include "ApplicationConfiguration.h"

#include <QFont>
#include <QNetworkProxyFactory>

void ApplicationConfiguration::Initialize()
{
    // One DPI for the whole process, the system's: Qt's own scaling stays off, so a widget's logical DPI is
    // the system DPI and the window scales its layouts itself (Form1::dpiScale).
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    // The layouts ask for the Windows UI fonts by name. Where they are not installed, a CJK family stands in,
    // so that Chinese text gets Chinese glyph shapes rather than a Japanese or Latin fallback.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"));
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC"));

    // A desktop client follows the user's proxy settings (environment variables on this platform).
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // The platform's own themed style is used (the native themed controls on Windows, Fusion here).
}
