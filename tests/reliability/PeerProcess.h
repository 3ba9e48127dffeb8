// The table peer as another program: commands go to its standard input, answers come back.
#pragma once

#include <QProcess>
#include <QString>

// Starts the program on construction and trades one line of command for one line of answer, so a
// command has to be answered with exactly one line for the two sides to stay in step. Ending the
// program's input is the sign for it to finish.
class PeerProcess
{
public:
    explicit PeerProcess(const QString &program) { m_process.start(program, {}); }
    ~PeerProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    bool started() { return m_process.waitForStarted(5000); }

    QString run(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(5000);
        // An answer may arrive in pieces; only a whole line is read.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000))
                return QStringLiteral("error peer did not answer");
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};
