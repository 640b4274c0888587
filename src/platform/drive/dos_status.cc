#include "platform/drive/dos_status.h"

#include <cerrno>
#include <cstring>

int status_from_errno(int err, IoDirection direction) {
  const int io_fault = direction == IoDirection::reading ? status_read_fault : status_write_fault;
  switch (err) {
    case 0:
      return status_ok;
    case ENOENT:
      return status_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return status_path_not_found;
    case EMFILE:
    case ENFILE:
      return status_too_many_files;
    case EACCES:
    case EPERM:
    case EBADF:  // a write to a file opened for reading
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case EXDEV:
      return status_access_denied;
    case EIO:
      return io_fault;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return status_write_fault;
    case EROFS:
      return status_write_protected;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return status_not_ready;
    case EBUSY:
    case EAGAIN:
    case ETXTBSY:
      return status_critical;
    case ENOMEM:
      return status_heap_overflow;
    default:
      // An errno the table does not know is a plain read or write fault, never 162: callers
      // repeat 162 without limit, and an unknown failure would not clear by itself.
      return io_fault;
  }
}

Status at(Status status, const std::string& where) {
  status.location = where;
  return status;
}

std::string host_note(const Status& status) {
  if (!status) return "";
  if (!status.note.empty()) return status.note;
  if (status.host_path.empty() || status.named) return "";
  return status.host_path + ": " +
         (status.reason.empty() ? std::strerror(status.error) : status.reason);
}
