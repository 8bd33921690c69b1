/*
 * Checks how the name of the AI connection's socket is worked out from the environment. The
 * fixture points the home, runtime and temporary folders at known places and puts the real values
 * back afterwards. The tests then go from the base name, through the choice of a private folder,
 * to the full path, including the case where no folder qualifies.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ai/pipe_name.h"
#include "support/test_support.h"

namespace kd::ai {
namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(QList<QByteArray> names) : names_(std::move(names)) {
    for (const QByteArray& name : names_) {
      saved_.append(qgetenv(name.constData()));
      // qgetenv gives an empty value both for an unset variable and for an empty one, so this is
      // kept apart to restore the right state.
      wasSet_.append(qEnvironmentVariableIsSet(name.constData()));
    }
  }
  ~EnvironmentGuard() {
    for (int i = 0; i < names_.size(); ++i) {
      if (wasSet_[i]) {
        qputenv(names_[i].constData(), saved_[i]);
      } else {
        qunsetenv(names_[i].constData());
      }
    }
  }

 private:
  QList<QByteArray> names_;
  QList<QByteArray> saved_;
  QList<bool> wasSet_;
};

class PipeName : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    runtime_ = folder_.path() + "/runtime";
    temp_ = folder_.path() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(runtime_));
    ASSERT_TRUE(QDir().mkpath(temp_));
    ::chmod(QFile::encodeName(runtime_).constData(), 0700);
    qputenv("HOME", "/home/kadrelino-test");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_));
    qputenv("TMPDIR", QFile::encodeName(temp_));
    qunsetenv("KADRELINO_AI_PIPE");
  }

  QString ownTempFolder() const { return temp_ + "/kadrelino-" + QString::number(::geteuid()); }

  // The first member, so it saves the old values before SetUp changes them and restores them after
  // the other members are gone.
  EnvironmentGuard guard_{{"HOME", "XDG_RUNTIME_DIR", "TMPDIR", "KADRELINO_AI_PIPE"}};
  QTemporaryDir folder_{kd::test::scratchDir() + "/pipe-XXXXXX"};
  QString runtime_;
  QString temp_;
};

TEST_F(PipeName, BaseNameComesFromTheHomePath) {
  EXPECT_EQ(pipeBaseName(), "kadrelino-ai-2d5bcd89551e");
  // The prefix "kadrelino-ai-" has 13 characters and 12 hexadecimal digits follow.
  EXPECT_EQ(pipeBaseName().size(), 25);
  qputenv("HOME", "/home/someone-else");
  EXPECT_NE(pipeBaseName(), "kadrelino-ai-2d5bcd89551e");
  EXPECT_EQ(pipeBaseName(), pipeBaseName());
}

TEST_F(PipeName, RelativeNamesLiveInThePrivateRuntimeFolder) {
  struct Case {
    const char* variable;  // null: unset
    QString expected;
  };
  // An empty variable counts as unset, a bare name goes into the runtime folder, and an absolute
  // path is taken as it stands.
  const Case cases[] = {
      {nullptr, runtime_ + "/kadrelino-ai-2d5bcd89551e"},
      {"", runtime_ + "/kadrelino-ai-2d5bcd89551e"},
      {"my-editor", runtime_ + "/my-editor"},
      {"/srv/sockets/editor", "/srv/sockets/editor"},
  };
  for (const Case& c : cases) {
    if (c.variable) {
      qputenv("KADRELINO_AI_PIPE", c.variable);
    } else {
      qunsetenv("KADRELINO_AI_PIPE");
    }
    EXPECT_EQ(pipeName(), c.expected) << (c.variable ? c.variable : "(unset)");
  }
}

TEST_F(PipeName, RuntimeFolderMustBeOwnAndClosed) {
  EXPECT_EQ(privateRuntimeFolder(), runtime_);

  // Open to others, or a link in place of the folder: the own folder in the temporary folder instead.
  ::chmod(QFile::encodeName(runtime_).constData(), 0755);
  EXPECT_EQ(privateRuntimeFolder(), ownTempFolder());
  struct stat info {};
  // lstat does not follow links, so this looks at the entry itself.
  ASSERT_EQ(::lstat(QFile::encodeName(ownTempFolder()).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(QFile::encodeName(runtime_).constData(), 0700);
  const QString link = folder_.path() + "/link";
  ASSERT_TRUE(QFile::link(runtime_, link));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(link));
  // The link leads to a folder with mode 0700, so it is turned down for being a link, not for its
  // target.
  EXPECT_EQ(privateRuntimeFolder(), ownTempFolder());

  qputenv("XDG_RUNTIME_DIR", "relative/folder");
  EXPECT_EQ(privateRuntimeFolder(), ownTempFolder());
}

TEST_F(PipeName, StaysRelativeWhenNoPrivateFolderCanBeHad) {
  qunsetenv("XDG_RUNTIME_DIR");
  // Someone made the own temporary folder first and left it open.
  ASSERT_TRUE(QDir().mkpath(ownTempFolder()));
  ::chmod(QFile::encodeName(ownTempFolder()).constData(), 0777);
  // The open folder is neither used nor closed up; the result is empty and the name stays without
  // a folder.
  EXPECT_EQ(privateRuntimeFolder(), QString());
  EXPECT_EQ(pipeName(), "kadrelino-ai-2d5bcd89551e");
}

}  // namespace
}  // namespace kd::ai
