#pragma once

// A writer of a file at work in another process: a save or an export of
// another window, or of a program that is then killed half-way through.

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "app/files/binaryfilewriter.h"

namespace mtr::app::test {

// A child process that opens a BinaryFileWriter on `target` (replacing a
// link, as exports do), writes `bytes` into it and then waits, its file
// half-written, until it is told to finish (it commits) or is killed.
class WriterInAnotherProcess {
public:
  WriterInAnotherProcess(const QString& target, qsizetype bytes) {
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    m_child = ::fork();
    if (m_child == 0) {
      // A writer that never hears from its parent does not outlive it.
      ::alarm(120);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      BinaryFileWriter writer(target, BinaryFileWriter::ReplaceLink);
      const QByteArray half(bytes, 'h');
      const char state = writer.good() && writer.write(half.constData(), std::size_t(half.size())) ? 'w' : 'f';
      if (::write(fromChild[1], &state, 1) != 1) ::_exit(5);
      char finish = 0;
      if (::read(toChild[0], &finish, 1) != 1) ::_exit(4);
      ::_exit(writer.write("end", 3) && writer.commit() ? 0 : 3);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_toChild = toChild[1];
    char state = 0;
    m_writing = m_child > 0 && ::read(fromChild[0], &state, 1) == 1 && state == 'w';
    ::close(fromChild[0]);
  }
  ~WriterInAnotherProcess() {
    if (m_child > 0) kill();
    if (m_toChild >= 0) ::close(m_toChild);
  }
  WriterInAnotherProcess(const WriterInAnotherProcess&) = delete;
  WriterInAnotherProcess& operator=(const WriterInAnotherProcess&) = delete;

  // Whether its file is open and half-written.
  bool writing() const { return m_writing; }
  // Kills it with SIGKILL, as a crash or the system would, and waits until
  // it is gone; true when it was killed so.
  bool kill() {
    if (m_child <= 0) return false;
    ::kill(m_child, SIGKILL);
    int status = 0;
    const bool gone = ::waitpid(m_child, &status, 0) == m_child;
    m_child = -1;
    return gone && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  // Tells it to write the rest and commit; true when its commit succeeded.
  bool finish() {
    if (m_child <= 0) return false;
    const char go = 'c';
    int status = 0;
    const bool told = ::write(m_toChild, &go, 1) == 1;
    const bool ended = ::waitpid(m_child, &status, 0) == m_child;
    m_child = -1;
    return told && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  pid_t m_child = -1;
  int m_toChild = -1;
  bool m_writing = false;
};

}  // namespace mtr::app::test
