#pragma once
// Collects what Qt warns of while it lives (a model that breaks its rules, a painter left active):
//   testsupport::WarningCatcher warnings; ...; EXPECT_TRUE(testsupport::WarningCatcher::Caught().empty());

#include <QString>
#include <QtGlobal>
#include <vector>

namespace testsupport {

class WarningCatcher {
public:
    WarningCatcher() {
        Caught().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
                Caught().push_back(msg);
        });
    }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;
    static std::vector<QString>& Caught() {
        static std::vector<QString> caught;
        return caught;
    }

private:
    QtMessageHandler previous_;
};

} // namespace testsupport
