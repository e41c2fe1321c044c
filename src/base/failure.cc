/*
 * Turns an errno value into a short kind phrase and the system's strerror text, and packs both
 * with the path and operation into a FileFailure. Any errno value not listed gets the kind
 * "failed".
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace quorvel {

namespace {
// Several codes share one phrase. ENAMETOOLONG and ELOOP give "invalid argument", as EINVAL does,
// so a loop of links reads "invalid argument".
const char* kindOf(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
      return "does not exist";
    case EACCES:
    case EPERM:
    case EROFS:
      return "permission denied";
    case EISDIR:
      return "inappropriate type";
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
      return "resource busy";
    case ENOSPC:
    case EDQUOT:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
    case EFBIG:
      return "resource exhausted";
    case EINTR:
      return "interrupted";
    case EINVAL:
    case EILSEQ:
      return "invalid argument";
    case EPIPE:
      return "resource vanished";
    case ENAMETOOLONG:
    case ELOOP:
      return "invalid argument";
    default:
      return "failed";
  }
}
}  // namespace

FileFailure FileFailure::fromErrno(std::string path, std::string operation, int err) {
  return FileFailure{std::move(path), std::move(operation), kindOf(err), std::strerror(err)};
}

}  // namespace quorvel
