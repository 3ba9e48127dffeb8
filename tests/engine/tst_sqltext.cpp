// The SQL tokenizer: tokens that give back the text exactly, and the parameter names outside
// strings, names and comments.
#include "common/SqlText.h"

#include <QTest>

using namespace engine;

// Runs the tokenizer over short texts in both dialects and compares a compact listing of the
// tokens, then checks the list of parameter names. The listing leaves blanks out, while the joined
// text of all tokens must equal the input, so no character may be lost or changed on the way.
class tst_SqlText : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("tokens"); // kind:text, blanks left out
        QTest::addColumn<bool>("server");        // read in a PostgreSQL server's dialect
        QTest::newRow("tok-1 quoted file") << "SELECT * FROM \"c:\\a.db\""
                                           << QStringList{"w:SELECT", "p:*", "w:FROM", "q:\"c:\\a.db\""} << false;
        // A doubled quote stays inside its token, undecoded. A doubled ']' is no such escape:
        // "[x]" ends at the first one and the second becomes punctuation.
        QTest::newRow("tok-2 doubled quotes") << "'it''s' \"a\"\"b\" [x]] `c``d`"
                                              << QStringList{"s:'it''s'", "q:\"a\"\"b\"", "q:[x]", "p:]", "q:`c``d`"} << false;
        QTest::newRow("tok-3 comments") << "-- :a\n/* :b */x" << QStringList{"c:-- :a", "c:/* :b */", "w:x"} << false;
        // The first colon separates kind and text, so "m::von" is a parameter whose text is
        // ":von".
        QTest::newRow("tok-4 parameters") << ":von ?2 @x $y ?" << QStringList{"m::von", "m:?2", "m:@x", "m:$y", "m:?"} << false;
        QTest::newRow("tok-5 blob and numbers") << "x'0A' 1.5e3 .5 0x1F" << QStringList{"b:x'0A'", "n:1.5e3", "n:.5", "n:0x1F"} << false;
        QTest::newRow("tok-6 unterminated") << "SELECT 'offen" << QStringList{"w:SELECT", "u:'offen"} << false;
        QTest::newRow("tok-7 unquoted file") << "woerter.DB" << QStringList{"w:woerter", "p:.", "w:DB"} << false;
        QTest::newRow("tok-8 a cast is no parameter") << "a::int" << QStringList{"w:a", "p:::", "w:int"} << false;
        // On a server '?' is an operator character, so "?|" gives two punctuation tokens, while
        // ":von" and "$1" remain parameters.
        QTest::newRow("tok-9 server cast and parameters") << "a::int = :von OR $1 ?| b"
                                                          << QStringList{"w:a", "p:::", "w:int", "p:=", "m::von", "w:OR", "m:$1", "p:?", "p:|", "w:b"}
                                                          << true;
        // A dollar string ends only at its own tag: the "$$" inside "$x$ ... $x$" is content. The
        // last one never meets "$y$" again and counts as unterminated.
        QTest::newRow("tok-10 dollar strings") << "$$ :a ' $$ $x$ $$ :b $x$ $y$offen"
                                               << QStringList{"s:$$ :a ' $$", "s:$x$ $$ :b $x$", "u:$y$offen"} << true;
        // Backslashes escape within E strings. In the first, \' does not close the string; in the
        // second the backslash is itself escaped, so the quote closes it and ":b" behind it is a
        // parameter.
        QTest::newRow("tok-11 escape string") << "E'it\\'s :a' e'\\\\' :b"
                                              << QStringList{"s:E'it\\'s :a'", "s:e'\\\\'", "m::b"} << true;
        QTest::newRow("tok-13 nested comments on a server") << "/* a /* b */ BEGIN */ x"
                                                            << QStringList{"c:/* a /* b */ BEGIN */", "w:x"} << true;
        QTest::newRow("tok-14 no nesting in SQLite") << "/* a /* b */ x" << QStringList{"c:/* a /* b */", "w:x"} << false;
        QTest::newRow("tok-12 brackets and backticks are operators") << "a[1] `b`"
                                                                     << QStringList{"w:a", "p:[", "n:1", "p:]", "p:`", "w:b", "p:`"} << true;
    }

    void tokens()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, tokens);
        QFETCH(bool, server);
        QStringList seen;
        std::string joined;
        for (const SqlToken &token : tokenize(sql.toStdString(), server ? SqlDialect::Server : SqlDialect::Sqlite)) {
            joined += token.text;
            if (token.kind == SqlToken::Kind::Space)
                continue;
            // The letters are those used in tokens_data(). A kind that is not listed here comes
            // out as 'u'.
            const char kind = token.kind == SqlToken::Kind::Comment    ? 'c'
                              : token.kind == SqlToken::Kind::String     ? 's'
                              : token.kind == SqlToken::Kind::QuotedName ? 'q'
                              : token.kind == SqlToken::Kind::Blob       ? 'b'
                              : token.kind == SqlToken::Kind::Number     ? 'n'
                              : token.kind == SqlToken::Kind::Parameter  ? 'm'
                              : token.kind == SqlToken::Kind::Word       ? 'w'
                              : token.kind == SqlToken::Kind::Punct      ? 'p'
                                                                         : 'u';
            seen << QString(QLatin1Char(kind)) + QLatin1Char(':') + QString::fromStdString(token.text);
        }
        QCOMPARE(seen, tokens);
        // The joined text includes the blanks that the listing skipped.
        QCOMPARE(QString::fromStdString(joined), sql);
    }

    void parameterNamesOutsideQuotes()
    {
        // The line break ends the "--" comment, so the FROM part is read again. "von" occurs twice
        // but is listed once, at its first place, and the names come without their colon.
        const std::vector<std::string> names =
            parameterNames("SELECT ':a', \"b:c\", [:d] -- :e\n FROM x WHERE y = :von AND z = :bis OR w = :von /* :f */");
        QCOMPARE(names, (std::vector<std::string>{"von", "bis"}));
    }
};

QTEST_GUILESS_MAIN(tst_SqlText)
#include "tst_sqltext.moc"
