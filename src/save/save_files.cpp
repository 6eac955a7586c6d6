/*
 * Wraps the POSIX file calls so that a caller gets a finished result or a failure it can report.
 * Reading collects a whole regular file, writing goes through a temporary file that replaces the
 * target only once it is complete, and a file that could not be used is renamed to a free name
 * beside it.
 */
#include "save/save_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace save {
namespace {

std::string Errno_Text() { return std::strerror(errno); }

bool Write_All(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write() may take fewer bytes than offered: if 60 of 100 go out, the next turn offers the
    // remaining 40.
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> Read_File(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Errno_Text();
    return std::nullopt;
  }
  struct stat st {};
  // Opening a directory for reading succeeds, so the type has to be checked before the first read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  // The size is only a hint for the reservation; the loop reads until the end of the file.
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Errno_Text();
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool Write_File_Atomic(const std::string& path, std::string_view bytes, std::string& error) {
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + tmp + ": " + Errno_Text();
    return false;
  }
  bool ok = Write_All(fd, bytes) && ::fsync(fd) == 0;
  if (!ok) error = "cannot write " + tmp + ": " + Errno_Text();
  // close() can still report a failed write. The test of ok keeps an earlier error text from being
  // replaced.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = "cannot write " + tmp + ": " + Errno_Text();
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = "cannot rename " + tmp + ": " + Errno_Text();
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is not reported, since the new file is already in place under its name.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string Keep_Bad_File(const std::string& path) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    std::string to = path + (n == 1 ? std::string(".bad") : ".bad-" + std::to_string(n));
    // The symlink test also skips a dangling link, which exists() reports as absent and rename
    // would replace.
    if (std::filesystem::exists(to, ec) || std::filesystem::is_symlink(to, ec)) continue;
    std::filesystem::rename(path, to, ec);
    return ec ? std::string() : to;
  }
  return "";
}

std::string Mission_Save_Path(const std::string& dir, int map_code) {
  return (std::filesystem::path(dir) / ("mission_" + std::to_string(map_code) + ".save")).string();
}

}  // namespace save
