// Every settings file that the programs ship loads into its window without a load error, and no
// settings file is left without a window class.
#include "BoxRecorder.h"
#include "Dat_u2.h"
#include "Dat_u3.h"
#include "Dat_u4.h"
#include "FormLoader.h"
#include "PlatformTestMain.h"
#include "ulangton.h"

#include <QDir>

#include <functional>
#include <map>
#include <memory>

// Lists the files under :/forms at run time and makes one test row of each, so a file added there
// is tested without a change to the data function. Each row looks its file up in a map from file
// name to window factory, builds that window and has FormLoader fill it from the path the window
// itself names. A file that the map lacks fails its row.
class tst_ShippedSettings : public QObject
{
    Q_OBJECT

private slots:
    void everyFileLoads_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &file : QDir(QStringLiteral(":/forms")).entryList())
            QTest::newRow(qPrintable(file)) << file;
    }

    void everyFileLoads()
    {
        QFETCH(QString, file);
        // The entries are functions, so a row builds only the window it is about.
        const std::map<QString, std::function<std::unique_ptr<TForm>()>> windows = {
            {QStringLiteral("ulangton.json"), [] { return std::make_unique<TForm1>(); }},
            {QStringLiteral("Dat_u2.json"), [] { return std::make_unique<TForm2>(); }},
            {QStringLiteral("Dat_u3.json"), [] { return std::make_unique<TForm3>(); }},
            {QStringLiteral("Dat_u4.json"), [] { return std::make_unique<TForm4>(); }},
        };
        const auto window = windows.find(file);
        QVERIFY2(window != windows.end(), qPrintable(file + " has no window class in this test"));
        std::unique_ptr<TForm> form = window->second();
        // The load below takes the window's own path, so this makes sure that it is the row's file
        // that gets loaded.
        QCOMPARE(form->SettingsPath(), QStringLiteral(":/forms/") + file);
        try {
            FormLoader::load(form.get(), form->SettingsPath());
        } catch (const ESettingsError &error) {
            QFAIL(qPrintable(error.Message()));
        }
        QVERIFY(!form->objectName().isEmpty());
    }
};

PLATFORM_TEST_MAIN(tst_ShippedSettings)
#include "tst_shippedsettings.moc"
