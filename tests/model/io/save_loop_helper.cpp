// Saves two projects in turn to one file, without end, until it is killed. Prints "ready" once the
// first save is complete, so the killing test knows the file exists, and with --time prints how long
// each save takes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "model/io/project_file.h"
#include "save_loop_project.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  const QString file = QString::fromLocal8Bit(argv[1]);
  const kd::Project projects[] = {kd::test::makeSaveLoopProject(false), kd::test::makeSaveLoopProject(true)};
  const bool timed = argc > 2 && QByteArray(argv[2]) == "--time";
  for (unsigned long n = 0;; ++n) {
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!kd::saveProjectFile(projects[n % 2], file, &error)) {
      std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
      return 1;
    }
    if (timed) {
      std::printf("save %lu: %lld ms\n", n, static_cast<long long>(timer.elapsed()));
      std::fflush(stdout);
    }
    if (n == 0) {
      std::puts("ready");
      std::fflush(stdout);
    }
    // A short rest after each save lets either version stand for a while, so kills find both.
    QThread::msleep(30);
  }
}
