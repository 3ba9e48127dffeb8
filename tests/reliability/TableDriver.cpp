// TableDriver: the command interpreter over one TTable.
#include "TableDriver.h"

#include "DBErrors.h"
#include "TTable.h"

// Turns a line of text into a call on the table it owns, and the outcome into a line of answer.
// run hands the line to perform, which picks the call by its first word and lets exceptions pass;
// run makes error answers of them. The table lasts from one open to the next open or close, so
// commands build on the state that earlier ones left.
TableDriver::TableDriver() = default;
// Defined here because unique_ptr needs the complete TTable to delete it, and the header only
// declares the class.
TableDriver::~TableDriver() = default;

QString TableDriver::run(const QString &command)
{
    // The engine's error is the more special class, so its handler comes first.
    try {
        return perform(command);
    } catch (const EDBEngineError &error) {
        return QStringLiteral("error engine ") + error.Message();
    } catch (const EDatabaseError &error) {
        return QStringLiteral("error database ") + error.Message();
    }
}

QString TableDriver::perform(const QString &command)
{
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString first = command.section(QLatin1Char(' '), 1, 1);
    // Keeps its spaces: "set s a b" gives first "s" and rest "a b".
    const QString rest = command.section(QLatin1Char(' '), 2);
    if (verb == QLatin1String("open")) {
        m_table = std::make_unique<TTable>();
        m_table->SetDatabaseName(first);
        m_table->SetTableName(rest);
        m_table->Open();
    } else if (!m_table) {
        // Stands before the other verbs, so they can use m_table unchecked.
        return QStringLiteral("error database no table open");
    } else if (verb == QLatin1String("goto")) {
        m_table->SetRecNo(first.toLongLong());
    } else if (verb == QLatin1String("edit")) {
        m_table->Edit();
    } else if (verb == QLatin1String("insert")) {
        m_table->Insert();
    } else if (verb == QLatin1String("set")) {
        m_table->FieldByName(first)->SetAsString(rest);
    } else if (verb == QLatin1String("null")) {
        m_table->FieldByName(first)->Clear();
    } else if (verb == QLatin1String("blob")) {
        m_table->FieldByName(first)->SetValue(QByteArray::fromHex(rest.toLatin1()));
    } else if (verb == QLatin1String("post")) {
        m_table->Post();
    } else if (verb == QLatin1String("cancel")) {
        m_table->Cancel();
    } else if (verb == QLatin1String("delete")) {
        m_table->Delete();
    } else if (verb == QLatin1String("refresh")) {
        m_table->Refresh();
    } else if (verb == QLatin1String("get")) {
        return QStringLiteral("ok ") + m_table->FieldByName(first)->AsString();
    } else if (verb == QLatin1String("close")) {
        m_table.reset();
    } else {
        return QStringLiteral("error database unknown command ") + verb;
    }
    return QStringLiteral("ok");
}
