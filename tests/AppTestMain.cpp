// Test entry point for widget tests: a QApplication on the offscreen platform.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Windows load and save their settings; keep the user's own configuration out of reach.
    QTemporaryDir configHome;
    if (!configHome.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    // A monitor of a common desktop size (the platform's own is 800 x 600), which windows
    // sized from their settings must fit.
    const QString screens = configHome.filePath(QStringLiteral("screens.json"));
    {
        QFile json(screens);
        if (!json.open(QIODevice::WriteOnly)) return 1;
        json.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1200,
                       "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
