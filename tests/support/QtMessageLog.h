#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

// Collects Qt's warnings (and worse) while it lives, passing them on to the previous handler.
class QtMessageLog
{
public:
    QtMessageLog()
    {
        messages().clear();
        previous() = qInstallMessageHandler(&QtMessageLog::handle);
    }
    ~QtMessageLog() { qInstallMessageHandler(previous()); }
    QtMessageLog(const QtMessageLog&) = delete;
    QtMessageLog& operator=(const QtMessageLog&) = delete;

    static std::vector<QString>& messages()
    {
        static std::vector<QString> collected;
        return collected;
    }
    // The collected messages, one a line, for a failure report.
    static std::string text()
    {
        std::string all;
        for (const QString& m : messages())
            all += m.toStdString() + "\n";
        return all;
    }

private:
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            messages().push_back(text);
        if (previous() != nullptr)
            previous()(type, context, text);
    }
};
