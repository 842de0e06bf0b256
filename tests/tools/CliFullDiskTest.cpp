// coffervale-cli import when the disk refuses the commit: the real program in a child that may not make
// a file larger than a limit (SIGXFSZ ignored, so the write fails as on a full disk), and on a small
// file system that fills up. It fails with status 3, tells no "added", and what it says was kept is
// exactly what the catalogue holds.
#include "support/FileTree.h"
#include "tools/CliSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>

using testsupport::TempCatalogue;

namespace {

constexpr int Folders = 8;
constexpr int PerFolder = 500;

struct Refused {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Refused RunImport(const QString& catalogueDir, const QString& tree, rlim_t fileSizeLimit) {
    QProcess p;
    p.setChildProcessModifier([fileSizeLimit] {
        if (fileSizeLimit == RLIM_INFINITY)
            return;
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{fileSizeLimit, fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(clitest::Program, {QStringLiteral("import"), QStringLiteral("--catalogue"), catalogueDir,
                               QStringLiteral("--topic"), QStringLiteral("Games"), QStringLiteral("--catagory"),
                               QStringLiteral("Dos"), QStringLiteral("--create"), QStringLiteral("--recursive"), tree});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "no signal ended it";
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// What a refused run must say and leave: status 3, nothing on stdout, and as many archives in the
// catalogue (with their topic and category when there are any) as the message says were kept.
void ExpectNothingClaimedBeyondWhatIsStored(const Refused& run, const QString& file) {
    EXPECT_EQ(run.exitCode, 3) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << "no \"added\": " << run.out.toStdString();
    const auto m = QRegularExpression(QStringLiteral("(\\d+) archives were added before and are kept; the (\\d+) "
                                                     "found since were not added"))
                       .match(QString::fromUtf8(run.err));
    ASSERT_TRUE(m.hasMatch()) << run.err.toStdString();
    testsupport::RawDb db(file);
    const qint64 kept = m.captured(1).toLongLong();
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM \"FILE\"")).toLongLong(), kept);
    EXPECT_LT(kept, Folders * PerFolder);
    EXPECT_GT(m.captured(2).toLongLong(), 0);
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT count(*) FROM \"TOPIC\"")).toLongLong(), kept > 0 ? 1 : 0)
        << "the topic was made in the transaction that failed, or before";
    EXPECT_EQ(db.Scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

class CliFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.isValid());
        tree_ = QDir(disk_.path()).absolutePath() + QStringLiteral("/Tree");
        testsupport::WriteEmptyTree(tree_, Folders, PerFolder);
    }
    QTemporaryDir disk_;
    QString tree_;
};

TEST_F(CliFullDisk, ACommitPastTheFileSizeLimitFailsAndClaimsNothing) {
    TempCatalogue cat;
    // Room for the first transactions' pages in the write-ahead log, not for all of them.
    const Refused run = RunImport(cat.Directory(), tree_, 512 * 1024);
    ExpectNothingClaimedBeyondWhatIsStored(run, cat.File());
    EXPECT_GT(cat.Count(QStringLiteral("FILE")), 0) << "some transactions fitted before the limit";

    // Without the limit the next run adds the rest.
    const Refused rest = RunImport(cat.Directory(), tree_, RLIM_INFINITY);
    EXPECT_EQ(rest.exitCode, 0) << rest.err.toStdString();
    EXPECT_EQ(cat.Count(QStringLiteral("FILE")), Folders * PerFolder);
    EXPECT_EQ(cat.Count(QStringLiteral("TOPIC")), 1);
}

// A small file system of its own, mounted for the test and taken away after it.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString& dir, const char* size) : dir_(QFile::encodeName(dir)) {
        const QByteArray options = QByteArray("size=") + size;
        if (::mount("tmpfs", dir_.constData(), "tmpfs", 0, options.constData()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(dir_.constData(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    QByteArray dir_;
    bool mounted_ = false;
    std::string error_;
};

TEST_F(CliFullDisk, ACommitOnAFullFileSystemFailsAndClaimsNothing) {
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    SmallFileSystem fs(mountPoint.path(), "2m");
    if (!fs.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << fs.Error()
                     << "); the file-size limit case covers a refused commit";
    const QString dir = mountPoint.path() + QStringLiteral("/download");
    CreateCatalogue(dir);
    const QString file = dir + QStringLiteral("/coffervale.db");
    // Fill the file system but for a little room.
    {
        QFile filler(mountPoint.path() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        ASSERT_TRUE(filler.resize(filler.size() - 600 * 1024));
    }
    const Refused run = RunImport(dir, tree_, RLIM_INFINITY);
    ExpectNothingClaimedBeyondWhatIsStored(run, file);
    EXPECT_TRUE(run.err.contains("full")) << run.err.toStdString();
}

} // namespace
