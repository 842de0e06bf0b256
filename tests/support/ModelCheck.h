#pragma once
// Qt's model tester over the item model behind a view, with its findings as test failures:
//
//   testsupport::ModelCheck check(grid->model());
//   ... change the table under the grid ...
//   check.ExpectClean();          // also done when the check goes
//
// The tester checks the model's structure (row and column counts, indexes, parents, header and data
// roles) after every signal the model sends, and that every signal matches what it says changed.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace testsupport {

class ModelCheck {
public:
    explicit ModelCheck(QAbstractItemModel* model) {
        Findings().clear();
        previous_ = qInstallMessageHandler(&ModelCheck::Collect);
        tester_ =
            std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelCheck() {
        tester_.reset();
        qInstallMessageHandler(previous_);
        ExpectClean();
    }
    ModelCheck(const ModelCheck&) = delete;
    ModelCheck& operator=(const ModelCheck&) = delete;

    // Fails the test with every finding of the tester so far, and starts afresh.
    void ExpectClean() {
        for (const QString& finding : Findings())
            ADD_FAILURE() << "model tester: " << finding.toStdString();
        Findings().clear();
    }

private:
    static std::vector<QString>& Findings() {
        static std::vector<QString> findings;
        return findings;
    }
    // The tester speaks through the logging category qt.modeltest; other messages go on as before.
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest")) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                Findings().push_back(message);
            return;
        }
        if (previous_)
            previous_(type, context, message);
    }

    std::unique_ptr<QAbstractItemModelTester> tester_;
    static inline QtMessageHandler previous_ = nullptr;
};

} // namespace testsupport
