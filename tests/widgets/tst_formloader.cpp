// The stored-settings loader: geometry, fonts, nesting, references, events, tab order, and a load
// error for everything it does not know.
#include "BoxRecorder.h"
#include "FormLoader.h"
#include "PlatformTestMain.h"
#include "TApplication.h"
#include "TButton.h"
#include "TForm.h"
#include "TSpeedButton.h"

#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>

// Components for the fixtures: a container, a non-visual source and a control bound to a source.
class TTestSource : public QObject
{
    Q_OBJECT
public:
    // Takes a plain QObject as parent, so the form can own a source directly although the source
    // is no widget and has no place or size.
    explicit TTestSource(QObject *parent) : QObject(parent) {}
};

// The loader meets this control through its meta-object: DataSource takes the name of another
// component, Alignment the name of an enum value, and OnChange the name of a handler in the
// window.
class TTestControl : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(TTestSource *DataSource MEMBER DataSource)
    Q_PROPERTY(TAlignment Alignment MEMBER Alignment)
public:
    // Q_ENUM puts the value names into the meta-object, which is how a stored "taRightJustify" can
    // become a value. A name that is not listed here, such as "taSchief", has to fail the load
    // (load-12).
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TTestControl(QWidget *parent) : QLineEdit(parent) {}
    // Null until a load resolves the name stored under "DataSource"; both edits of the valid
    // fixture end up pointing to the same source.
    TTestSource *DataSource = nullptr;
    TAlignment Alignment = taLeftJustify;

signals:
    // Nothing in this class connects the line edit's own signals to OnChange, so typing does not
    // raise it and the test emits it by hand.
    void OnChange();
};

// The target of the loads. Its Edit1 property also makes demands on the settings: without a
// component of that name the load fails (load-9), and with one of another kind too (load-10).
// Fixtures that test some other error must therefore still supply a fitting Edit1.
class TLoaderWindow : public TForm
{
    Q_OBJECT
    Q_PROPERTY(TTestControl *Edit1 MEMBER Edit1)

public:
    TLoaderWindow() : TForm(QStringLiteral("LoaderWindow")) {}
    TTestControl *Edit1 = nullptr;
    // Both handlers count here, so one button click followed by one OnChange gives 2.
    int clicks = 0;
    QObject *lastSender = nullptr;

public slots:
    // One handler takes the sender and the other takes nothing; the loader has to connect both
    // forms by name.
    void Button1Click(QObject *Sender)
    {
        ++clicks;
        lastSender = Sender;
    }
    void Edit1Change() { ++clicks; }
};

namespace {

// The file order differs from the tab order: Panel2 stands before Panel1 and Edit2 before Edit1,
// while their TabOrder values say the reverse. ActiveControl names Panel1 before any component is
// listed, so it can be resolved only once the components exist. The panels fill the client area:
// both are 349 wide, and 41 + 204 gives its height of 245.
const char *const validSettings = R"({
    "Kind": "TLoaderWindow", "Name": "LoaderWindow",
    "Left": 178, "Top": 156, "Width": 357, "Height": 272,
    "Caption": "Form2",
    "Font": { "Name": "MS Sans Serif", "Height": 11, "Color": "clBlack" },
    "ActiveControl": "Panel1",
    "Components": [
        { "Kind": "TTestSource", "Name": "Source1" },
        { "Kind": "TTestPanel", "Name": "Panel2", "Left": 0, "Top": 41, "Width": 349, "Height": 204,
          "TabOrder": 1,
          "Components": [
              { "Kind": "TTestControl", "Name": "Edit2", "Left": 92, "Top": 28, "Width": 150, "Height": 21,
                "TabOrder": 1, "DataSource": "Source1" },
              { "Kind": "TTestControl", "Name": "Edit1", "Left": 92, "Top": 6, "Width": 150, "Height": 21,
                "TabOrder": 0, "DataSource": "Source1", "Alignment": "taRightJustify",
                "OnChange": "Edit1Change",
                "Font": { "Name": "Arial", "Height": 13 } }
          ] },
        { "Kind": "TTestPanel", "Name": "Panel1", "Left": 0, "Top": 0, "Width": 349, "Height": 41,
          "TabOrder": 0,
          "Components": [
              { "Kind": "TButton", "Name": "Button1", "Left": 264, "Top": 8, "Width": 75, "Height": 25,
                "Caption": "&Los", "TabOrder": 0, "OnClick": "Button1Click" }
          ] }
    ]
})";

QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A broken fixture is a mistake in the test itself, so it ends the whole program instead of
    // failing one row that might be expecting a load error.
    if (document.isNull())
        qFatal("fixture is not JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

} // namespace

class tst_FormLoader : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The registrations are static and serve all later loads,
    // while each test builds a window of its own. TButton and TSpeedButton appear in fixtures
    // without being registered here.
    void initTestCase()
    {
        // Ignores the parent widget and hands the source to the form; referencesAndComponentFields
        // checks this ownership.
        FormLoader::registerKind(QStringLiteral("TTestSource"),
                                 [](QWidget *, TForm *owner) -> QObject * { return new TTestSource(owner); });
        FormLoader::registerKind(QStringLiteral("TTestPanel"), [](QWidget *parent, TForm *) -> QObject * {
            auto *panel = new QWidget(parent);
            // A plain QWidget has the policy NoFocus. Without this line the panels would be
            // skipped by the walk in tabOrder and its expected chain would not match.
            panel->setFocusPolicy(Qt::StrongFocus);
            return panel;
        });
        FormLoader::registerKind(QStringLiteral("TTestControl"),
                                 [](QWidget *parent, TForm *) -> QObject * { return new TTestControl(parent); });
    }

    void geometryAndFonts()
    {
        TLoaderWindow window;
        FormLoader::load(&window, parse(validSettings), QStringLiteral("fixture"));
        QCOMPARE(window.objectName(), QStringLiteral("LoaderWindow"));
        QCOMPARE(window.Caption(), QStringLiteral("Form2"));
        QCOMPARE(window.Left(), 178);
        QCOMPARE(window.Top(), 156);
        QCOMPARE(window.Width(), 357);
        QCOMPARE(window.Height(), 272);
        // Width and Height are outer measures, size() is the client area. The frame accounts for
        // the difference: 357 - 8 = 349 and 272 - 27 = 245.
        QCOMPARE(window.size(), QSize(349, 245));
        // family() returns the requested name, so this holds even where the font is not installed.
        QCOMPARE(window.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(window.font().pixelSize(), 11);

        auto *edit1 = window.findChild<TTestControl *>(QStringLiteral("Edit1"));
        auto *panel2 = window.findChild<QWidget *>(QStringLiteral("Panel2"));
        QVERIFY(edit1 && panel2);
        QCOMPARE(edit1->parentWidget(), panel2);
        // Relative to Panel2, not to the window: with Panel2 at top 41, the edit's top of 6 lies
        // at 47 in the window.
        QCOMPARE(edit1->geometry(), QRect(92, 6, 150, 21));
        QCOMPARE(edit1->font().family(), QStringLiteral("Arial"));
        QCOMPARE(edit1->font().pixelSize(), 13);
        // Button1 has no font entry and takes the window's 11 pixels through Panel1, whereas Edit1
        // above keeps its own 13.
        QCOMPARE(window.findChild<TButton *>(QStringLiteral("Button1"))->font().pixelSize(), 11);
        QCOMPARE(edit1->Alignment, TTestControl::taRightJustify);
    }

    void referencesAndComponentFields()
    {
        TLoaderWindow window;
        FormLoader::load(&window, parse(validSettings), QStringLiteral("fixture"));
        auto *source = window.findChild<TTestSource *>(QStringLiteral("Source1"));
        QVERIFY(source);
        QCOMPARE(source->parent(), &window);
        // The field is filled through the property that bears the component's name; the edit sits
        // two levels down, inside Panel2.
        QCOMPARE(window.Edit1, window.findChild<TTestControl *>(QStringLiteral("Edit1")));
        QCOMPARE(window.Edit1->DataSource, source);
        QCOMPARE(window.findChild<TTestControl *>(QStringLiteral("Edit2"))->DataSource, source);
        QCOMPARE(window.ActiveControl(), window.findChild<QWidget *>(QStringLiteral("Panel1")));
    }

    void eventsCallHandlersByName()
    {
        TApplication application;
        TLoaderWindow window;
        FormLoader::load(&window, parse(validSettings), QStringLiteral("fixture"));
        auto *button = window.findChild<TButton *>(QStringLiteral("Button1"));
        // The handler has to run within click() itself, as the count is checked without returning
        // to the event loop.
        button->click();
        QCOMPARE(window.clicks, 1);
        QCOMPARE(window.lastSender, button);
        emit window.Edit1->OnChange();
        QCOMPARE(window.clicks, 2);
    }

    // Each parent's controls by TabOrder, a container's controls right after it.
    void tabOrder()
    {
        TLoaderWindow window;
        FormLoader::load(&window, parse(validSettings), QStringLiteral("fixture"));
        QStringList chain;
        QWidget *widget = window.findChild<QWidget *>(QStringLiteral("Panel1"));
        for (int i = 0; i < 5; ++i) {
            chain << widget->objectName();
            widget = widget->nextInFocusChain();
            // The focus chain also holds widgets that Tab never stops at, such as unnamed helpers.
            // The chain is a ring, so the search ends at the latest when it comes back to Panel1.
            while (widget->focusPolicy() == Qt::NoFocus || widget->objectName().isEmpty())
                widget = widget->nextInFocusChain();
        }
        // Panel1 (0) comes first with its Button1, then Panel2 (1) with Edit1 (0) and Edit2 (1).
        // Plain file order would have given Panel2, Edit2, Edit1, Panel1, Button1.
        QCOMPARE(chain, (QStringList{"Panel1", "Button1", "Panel2", "Edit1", "Edit2"}));
    }

    void loadErrors_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("message");
        // Left open after the comma: each row that uses it appends its own entries and the closing
        // brace.
        const QString head = QStringLiteral(R"({ "Kind": "TLoaderWindow", "Name": "W", )");
        // Added to rows whose error lies elsewhere, so that the missing Edit1 of load-9 cannot be
        // what fails them.
        const QString edit1 = QStringLiteral(R"({ "Kind": "TTestControl", "Name": "Edit1" })");
        QTest::newRow("load-1 unknown kind")
            << head + R"("Components": [ )" + edit1 + R"(, { "Kind": "TZauber", "Name": "X" } ] })"
            << "Unbekannte Komponentenart 'TZauber' für 'X'";
        QTest::newRow("load-2 unknown property")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "Farbe": 3 } ] })"
            << "Unbekannte Eigenschaft 'Farbe' bei 'Edit1'";
        QTest::newRow("load-3 unknown window property") << head + R"("Breite": 3, "Components": [ )" + edit1 + "] }"
                                                        << "Unbekannte Eigenschaft 'Breite' bei 'W'";
        QTest::newRow("load-4 unknown component referenced")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "DataSource": "Quelle9" } ] })"
            << "Unbekannte Komponente 'Quelle9' in 'Edit1.DataSource'";
        // The name does exist here, but it belongs to a TTestControl where a TTestSource is
        // required.
        QTest::newRow("load-5 reference of the wrong kind")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "DataSource": "Edit1" } ] })"
            << "'Edit1' passt nicht zu 'Edit1.DataSource'";
        QTest::newRow("load-6 unknown handler")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "OnChange": "Edit9Change" } ] })"
            << "Unbekannte Ereignisbehandlung 'Edit9Change' für 'Edit1.OnChange'";
        // The handler is a real one, so the event name alone is at fault. A key like "OnZauber" is
        // reported as an unknown event, while "Farbe" in load-2 is an unknown property.
        QTest::newRow("load-7 unknown event")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "OnZauber": "Edit1Change" } ] })"
            << "Unbekanntes Ereignis 'OnZauber' bei 'Edit1'";
        QTest::newRow("load-8 settings of another window") << R"({ "Kind": "TForm9", "Name": "Form9" })"
                                                           << "Die Einstellungen gehören zu 'TForm9'";
        QTest::newRow("load-9 component of the window missing") << head + R"("Components": [] })"
                                                                << "Die Komponente 'Edit1' fehlt";
        QTest::newRow("load-10 component field of another kind")
            << head + R"("Components": [ { "Kind": "TButton", "Name": "Edit1" } ] })"
            << "Die Komponente 'Edit1' hat nicht die Art 'TTestControl'";
        QTest::newRow("load-11 name used twice")
            << head + R"("Components": [ )" + edit1 + ", " + edit1 + "] }"
            << "Der Name 'Edit1' ist doppelt vergeben";
        QTest::newRow("load-12 value of the wrong type")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "Alignment": "taSchief" } ] })"
            << "Ungültiger Wert für 'Edit1.Alignment'";
        QTest::newRow("load-13 geometry not a number")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "Left": "links" } ] })"
            << "'Edit1.Left' ist keine Zahl";
        QTest::newRow("load-14 bad font key")
            << head + R"("Components": [ { "Kind": "TTestControl", "Name": "Edit1", "Font": { "Size": 8 } } ] })"
            << "Ungültige Schriftangabe 'Size' bei 'Edit1'";
        // Even an empty list is refused for a component that is no widget.
        QTest::newRow("load-15 children in a non-visual component")
            << head + R"("Components": [ )" + edit1
                   + R"(, { "Kind": "TTestSource", "Name": "S", "Components": [] } ] })"
            << "'S' kann keine Komponenten enthalten";
        // "Left" is valid for a control, but on a source it counts as an unknown property rather
        // than as bad geometry.
        QTest::newRow("load-16 geometry on a non-visual component")
            << head + R"("Components": [ )" + edit1 + R"(, { "Kind": "TTestSource", "Name": "S", "Left": 4 } ] })"
            << "Unbekannte Eigenschaft 'Left' bei 'S'";
        // "F5" is a valid key, so one bad entry in the list is enough to fail the load, and the
        // message names that entry.
        QTest::newRow("load-17 a button's key that is none")
            << head + R"("Components": [ )" + edit1 + R"(, { "Kind": "TSpeedButton", "Name": "B", "Keys": ["F5", "Strg+Zauber"] } ] })"
            << "'Strg+Zauber' ist keine Taste (bei 'B')";
    }

    void loadErrors()
    {
        QFETCH(QString, settings);
        QFETCH(QString, message);
        TLoaderWindow window;
        try {
            FormLoader::load(&window, parse(settings.toUtf8().constData()), QStringLiteral("fixture.json"));
            QFAIL("the settings loaded");
        } catch (const ESettingsError &error) {
            // The message must begin with the label passed to load(), then the row's text;
            // anything may follow. An exception of another type is not caught here and fails the
            // test.
            QVERIFY2(error.Message().startsWith(QStringLiteral("fixture.json: ") + message),
                     qPrintable(error.Message()));
        }
    }

    // A speed button's keys press it from any control of its window, before the control's own use
    // of them; keys given anew replace the old ones rather than standing beside them.
    void speedButtonKeys()
    {
        QWidget window;
        auto *edit = new QLineEdit(&window);
        auto *button = new TSpeedButton(&window);
        int clicks = 0;
        connect(button, &TSpeedButton::OnClick, this, [&clicks] { ++clicks; });
        button->SetKeys({QStringLiteral("Ctrl+Return")});
        // Ctrl+Return is given a second time. Were the first list still in force, the key would be
        // assigned twice to the same button.
        button->SetKeys({QStringLiteral("Ctrl+Return"), QStringLiteral("F5")});
        window.show();
        // Key presses reach shortcuts and focus reliably only in an active window, so the test
        // waits for activation before it sets the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_F5);
        // One click for each of the two keys, although both were sent to the edit and not to the
        // button.
        QCOMPARE(clicks, 2);
        button->setEnabled(false);
        QTest::keyClick(edit, Qt::Key_F5);
        // The count stays at 2: a disabled button no longer answers to its key.
        QCOMPARE(clicks, 2);
    }

    // A settings file that is missing or is no JSON object fails the load with what is wrong
    // and where.
    void missingOrBrokenSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<QString>("message");    // after the file's path
        QTest::newRow("settings-1 missing") << QByteArray("-") << " fehlen";
        // The expected text stops at the opening bracket because the details after it are left
        // unchecked.
        QTest::newRow("settings-2 cut off") << QByteArray("{ \"Kind\": \"TLoaderWindow\", ") << ": kein gültiges JSON (";
        QTest::newRow("settings-3 empty") << QByteArray() << ": kein gültiges JSON (";
        // Well-formed JSON, yet refused with the same message as broken text, since the top level
        // has to be an object.
        QTest::newRow("settings-4 a list") << QByteArray("[1, 2]") << ": kein gültiges JSON (";
    }

    void missingOrBrokenSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("LoaderWindow.json"));
        if (content != "-") {
            // The inner block closes the file, which writes out its buffer before load() reads it.
            // For the empty row this leaves an existing file of zero bytes, unlike the missing
            // one.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        TLoaderWindow window;
        // Stays empty if the load succeeds, and the check for path and message then fails.
        QString failure;
        try {
            FormLoader::load(&window, path);
        } catch (const ESettingsError &error) {
            failure = error.Message();
        }
        QVERIFY2(failure.contains(path + message), qPrintable(failure));
        // The failure has to come before any control is created, leaving the window without child
        // widgets.
        QVERIFY(window.findChildren<QWidget *>().isEmpty());
    }
};

PLATFORM_TEST_MAIN(tst_FormLoader)
#include "tst_formloader.moc"
