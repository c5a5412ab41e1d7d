// The service binary as an operator runs it: start-up lines, the fatal path,
// signals and the environment file.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pg.h"

#ifndef FP_PUBLISHER_BIN
#error "FP_PUBLISHER_BIN must name the service binary"
#endif

namespace {

using namespace std::chrono_literals;

// Reads until end of file, which comes only when every write end of the pipe is closed, the
// parent's own copies included.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

// One run of the service binary in its own working directory.
class ServiceProcess {
 public:
  // Starts the binary with exactly the given variables plus PATH, so nothing from the tester's
  // environment reaches it. The optional pds.env is written before the fork, so it is in the
  // working directory when the service starts.
  ServiceProcess(std::vector<std::string> env, const std::string& env_file = "") {
    char tmpl[] = "/tmp/fp_service_XXXXXX";
    dir_ = mkdtemp(tmpl);
    if (!env_file.empty()) std::ofstream(dir_ + "/pds.env") << env_file;
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      std::vector<char*> envp;
      // Has to come before the pointers are collected: growing env may move its strings and leave
      // earlier pointers dangling.
      env.push_back("PATH=/usr/bin:/bin");
      for (auto& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      char* argv[] = {const_cast<char*>(FP_PUBLISHER_BIN), nullptr};
      execve(FP_PUBLISHER_BIN, argv, envp.data());
      // Reached only when execve fails. _exit ends the child without running the exit handlers it
      // inherited from the test process.
      _exit(127);
    }
    // The parent must drop its write ends, or ReadAll would never see end of file.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ServiceProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    close(out_);
    close(err_);
    std::system(("rm -rf " + dir_).c_str());
  }

  // Exit status, or -signal; a run that does not end within 20 s is killed.
  int Wait() {
    int status = 0;
    for (int i = 0; i < 400 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(50ms);
    }
    // If the loop already reaped the child, this call returns -1 instead of 0 and leaves status as
    // it was, so only a process that is still running gets killed.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    reaped_ = true;
    // The pipes are drained only after the process has ended, so its output must fit in the pipe
    // buffers. out() and err() are empty until then.
    stdout_ = ReadAll(out_);
    stderr_ = ReadAll(err_);
    // Exit codes are never negative, so the sign tells the cases apart: a SIGKILL gives -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  void Signal(int sig) { kill(pid_, sig); }

  const std::string& out() const { return stdout_; }
  const std::string& err() const { return stderr_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false;
  std::string stdout_, stderr_;
};

// The port is fixed, so two services cannot be tested side by side, and any process answering
// there would be taken for the service.
bool HealthAnswers() {
  httplib::Client cli("127.0.0.1", 4322);
  cli.set_connection_timeout(1);
  auto res = cli.Get("/health");
  return res && res->status == 200 && res->body == "OK";
}

// Pauses up to 100 times for 50 ms, so a service gets about 5 s to come up.
bool WaitForHealth() {
  for (int i = 0; i < 100; ++i) {
    if (HealthAnswers()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool IsFatalLine(const std::string& line, const std::string& message_prefix) {
  // YYYY/MM/DD hh:mm:ss <message>
  if (line.size() < 20) return false;
  // In this pattern "d" stands for any digit and every other character for itself. It is 20
  // characters long, which is why the length check above makes line[i] valid and the message
  // starts at 20.
  const std::string shape = "dddd/dd/dd dd:dd:dd ";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) return false;
  }
  return line.compare(20, message_prefix.size(), message_prefix) == 0;
}

TEST(StartupTest, UnreachableDatabaseIsFatal) {
  ServiceProcess p({"DATABASE_URL=postgres://u@127.0.0.1:1/db?sslmode=disable"});
  EXPECT_EQ(p.Wait(), 1);
  EXPECT_EQ(p.out(), "Starting publisher service...\nConnecting to database...\n");
  EXPECT_TRUE(IsFatalLine(p.err(), "Failed to connect to database: failed to ping database: ")) << p.err();
  // Exactly one newline: the fatal path writes a single line to stderr.
  EXPECT_EQ(std::count(p.err().begin(), p.err().end(), '\n'), 1);
  EXPECT_FALSE(HealthAnswers());
}

TEST(StartupTest, RunsUntilSignalledAndShutsDownInOrder) {
  testsupport::TestDatabase tdb;
  // Each signal gets a fresh process; the previous one has released the port by then, because Wait
  // has reaped it.
  for (int sig : {SIGTERM, SIGINT}) {
    // The connection string comes from the environment file; a secret in it
    // must never reach the output.
    ServiceProcess p({"DB_PASSWORD=ignored", "FEED_PASSWORD=hunter2-secret", "PDS_HOST=http://127.0.0.1:9"},
                     "# settings\nDATABASE_URL = " + tdb.conninfo() + "\nPDS_HOST=http://other\n");
    ASSERT_TRUE(WaitForHealth()) << p.out();
    p.Signal(sig);
    EXPECT_EQ(p.Wait(), 0);
    const std::string& out = p.out();
    // The connection string stands only in the file, with blanks around "=", so a connection
    // proves that the file was read. PDS_HOST is set in both places, and the port 9 address
    // expected below shows that the environment wins.
    EXPECT_EQ(out.rfind("Starting publisher service...\nConnecting to database...\n  Connected to PostgreSQL\n", 0), 0u) << out;
    EXPECT_NE(out.find("Publisher API running at http://0.0.0.0:4322\n"), std::string::npos);
    EXPECT_NE(out.find("Publisher service running (PDS: http://127.0.0.1:9)\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("Shutting down publisher service...\n")) << out;
    EXPECT_EQ(out.find("hunter2"), std::string::npos);
    EXPECT_EQ(p.err(), "");
  }
}

TEST(StartupTest, TakenPortIsFatal) {
  testsupport::TestDatabase tdb;
  ServiceProcess first({"DATABASE_URL=" + tdb.conninfo(), "FEED_PASSWORD=x"});
  ASSERT_TRUE(WaitForHealth());

  ServiceProcess second({"DATABASE_URL=" + tdb.conninfo(), "FEED_PASSWORD=x"});
  EXPECT_EQ(second.Wait(), 1);
  // The running line is printed before the port turns out to be taken, so it does not prove that
  // the service listens.
  EXPECT_NE(second.out().find("Publisher API running at http://0.0.0.0:4322\n"), std::string::npos);
  EXPECT_TRUE(IsFatalLine(second.err(), "Server error: ")) << second.err();
  EXPECT_TRUE(HealthAnswers());  // the first one goes on
}

}  // namespace
