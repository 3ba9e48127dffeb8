// libFuzzer target: stored window settings. Whatever the bytes, loading them into a window either
// builds it or fails with a load error (or another of the platform's errors, such as a table that
// does not open); it never crashes.
#include "FormLoader.h"
#include "TForm.h"

#include <QApplication>
#include <QJsonDocument>

namespace {

class TFuzzForm : public TForm
{
    Q_OBJECT

public:
    TFuzzForm() : TForm(QStringLiteral("fuzz")) {}

public slots:
    void FormCreate(QObject *) {}
    void Button1Click(QObject *) {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DATBROWSER_DRIVE_C", "/nonexistent");
    static QApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    TFuzzForm form;
    try {
        FormLoader::load(&form, document.object(), QStringLiteral("fuzz"));
    } catch (const Exception &) {
    }
    return 0;
}

#include "fuzz_settings.moc"
