#pragma once
// Trees of many empty files for the tests of imports: <root>/<folder><f>/<file><i><suffix>, written with
// POSIX calls so that making thousands is quick.
//   testsupport::WriteEmptyTree(root, 12, 250);   // Set0/Archive0.zip ... Set11/Archive249.zip

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace testsupport {

inline void WriteEmptyTree(const QString& root, int folders, int perFolder,
                           const QString& folder = QStringLiteral("Set"), const QByteArray& file = "Archive",
                           const QByteArray& suffix = ".zip") {
    for (int f = 0; f < folders; ++f) {
        const QString dir = root + QLatin1Char('/') + folder + QString::number(f);
        ASSERT_TRUE(QDir().mkpath(dir)) << dir.toStdString();
        const QByteArray base = QFile::encodeName(dir) + '/' + file;
        for (int i = 0; i < perFolder; ++i) {
            const QByteArray path = base + QByteArray::number(i) + suffix;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0) << path.toStdString();
            ::close(fd);
        }
    }
}

} // namespace testsupport
