// The ISO 9660 reader. For a plain image file libiso9660 opens the image, checks its primary
// volume descriptor and reads blocks; any other source has its descriptor checked here. The
// directory records are taken apart here, byte by byte, because the library's own directory
// reading hands out Rock Ridge names whatever it is told.
#include "platform/drive/iso_image.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/drive/dos_names.h"
#include "platform/drive/dos_status.h"
#include "platform/drive/drive_types.h"

namespace {

// Offsets in the primary volume descriptor, block 16 of the volume: its type (1), the standard
// identifier "CD001", ...
constexpr uint64_t pvd_block = 16;
constexpr size_t pvd_type = 0;
constexpr uint8_t pvd_type_primary = 1;
constexpr size_t pvd_standard_id = 1;
constexpr char standard_id[] = "CD001";
constexpr size_t pvd_volume_id = 40;
constexpr size_t volume_id_width = 32;
constexpr size_t pvd_block_size = 128;
constexpr size_t pvd_root_record = 156;

// A directory record: its length, the length of its extended attribute record, the extent and
// the data length (both little-endian first, then big-endian), a date, the flags, and at 32 the
// length of the identifier that begins at 33. Records never cross a block; a zero length byte
// ends the records of a block.
constexpr size_t record_min = 34;
constexpr size_t record_xattr = 1;
constexpr size_t record_extent = 2;
constexpr size_t record_size = 10;
constexpr size_t record_date = 18;  // years since 1900, month, day, then the time of day
constexpr size_t record_flags = 25;
constexpr size_t record_id_length = 32;
constexpr size_t record_id = 33;

constexpr uint8_t flag_hidden = 0x01;  // "existence": the entry is not to be shown
constexpr uint8_t flag_directory = 0x02;
constexpr uint8_t flag_associated = 0x04;  // a second fork of a file, never a file of its own
constexpr uint8_t flag_more_extents = 0x80;

// Blocks read at once for directories and file data.
constexpr uint32_t read_chunk = 16;
// Block numbers pass through the library as 32-bit signed values.
constexpr uint64_t max_blocks = 0x7fffffff;

// libcdio's default handler prints its log lines, and ends the process on an error line; a
// corrupt image must do neither, so its lines are dropped.
void drop_log_line(cdio_log_level_t, const char[]) {}

uint32_t little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t little16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool fits(const IsoImage& image, uint64_t extent, uint64_t size) {
  return extent + (size + iso_block - 1) / iso_block <= image.blocks;
}

// The day of a record's recording date as DOS packs it; 0 for a date DOS cannot hold.
uint16_t recorded_date(const uint8_t* p) {
  const int year = 1900 + p[0], month = p[1], day = p[2];
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return packed_dos_date(year, month, day);
}

// One record at `p`, which has `room` bytes left in its block: false when its lengths lie.
bool parse_record(const uint8_t* p, size_t room, IsoRecord& record, std::string& identifier,
                  uint8_t& flags) {
  const size_t length = p[0];
  if (length < record_min || length > room) return false;
  const size_t id_length = p[record_id_length];
  if (id_length == 0 || record_id + id_length > length) return false;
  const uint64_t extent = static_cast<uint64_t>(little32(p + record_extent)) + p[record_xattr];
  if (extent > max_blocks) return false;
  identifier.assign(reinterpret_cast<const char*>(p + record_id), id_length);
  flags = p[record_flags];
  record.date = recorded_date(p + record_date);
  record.extent = static_cast<uint32_t>(extent);
  record.size = little32(p + record_size);
  record.directory = flags & flag_directory;
  record.hidden = flags & flag_hidden;
  return true;
}

// Answers 100, keeping what was wrong when it is the first damage found.
int damaged(IsoImage& image, const std::string& what) {
  if (image.damage.empty()) image.damage = what;
  return status_read_fault;
}

// "\GAMES\OLD" for a directory met by the path "GAMES\OLD", "\" for the root.
std::string shown_path(const std::string& path) {
  return "\\" + path;
}

std::string directory_text(const std::string& path) {
  return path.empty() ? "the root directory" : "directory " + shown_path(path);
}

int read_blocks(const IsoImage& image, uint64_t first, uint32_t count, uint8_t* buffer) {
  if (first + count > image.blocks) return status_read_fault;
  return image.source.read(image.source.context, first, count, buffer);
}

// The blocks of a plain image file, through libiso9660.
int read_image_file(void* context, uint64_t first, uint32_t count, uint8_t* buffer) {
  const long got = iso9660_iso_seek_read(static_cast<iso9660_t*>(context), buffer,
                                         static_cast<lsn_t>(first), count);
  return got == static_cast<long>(count) * iso_block ? status_ok : status_read_fault;
}

void close_image_file(void* context) {
  iso9660_close(static_cast<iso9660_t*>(context));
}

// Takes apart the records of one block; `used` is how many of its bytes belong to the
// directory.
int parse_block(const uint8_t* block, size_t used, std::set<std::string>& taken,
                std::vector<IsoRecord>& records) {
  for (size_t at = 0; at < used && block[at] != 0;) {
    IsoRecord record;
    std::string identifier;
    uint8_t flags = 0;
    if (!parse_record(block + at, used - at, record, identifier, flags)) return status_read_fault;
    at += block[at];
    // "." and ".." are identifiers of one byte, 0 and 1.
    if (identifier.size() == 1 && (identifier[0] == 0 || identifier[0] == 1)) continue;
    if (flags & flag_associated) continue;
    record.name = iso_dos_name(identifier);
    // The first record of a name is its entry; a file in several extents keeps the name but
    // is left out, since its data is not one run of blocks.
    if (!taken.insert(record.name).second) continue;
    if (flags & flag_more_extents) continue;
    records.push_back(record);
  }
  return status_ok;
}

int read_directory(IsoImage& image, const IsoRecord& dir, const std::string& path,
                   std::vector<IsoRecord>& records) {
  if (!fits(image, dir.extent, dir.size))
    return damaged(image, directory_text(path) + " runs past the end of the image");
  std::set<std::string> taken;
  std::vector<uint8_t> buffer(read_chunk * iso_block);
  const uint64_t total = (static_cast<uint64_t>(dir.size) + iso_block - 1) / iso_block;
  for (uint64_t done = 0; done < total;) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(read_chunk, total - done));
    if (read_blocks(image, dir.extent + done, count, buffer.data()) != status_ok)
      return damaged(image, "the blocks of " + directory_text(path) + " cannot be read");
    for (uint32_t i = 0; i < count; ++i, ++done) {
      const uint64_t left = dir.size - done * iso_block;
      const size_t used = static_cast<size_t>(std::min<uint64_t>(iso_block, left));
      if (parse_block(buffer.data() + i * iso_block, used, taken, records) != status_ok)
        return damaged(image, "a record of " + directory_text(path) + " is damaged");
    }
  }
  return status_ok;
}

std::string child_path(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "\\" + name;
}

// Lets go of the directories used longest ago once `coming` more records would pass the
// image's bound, down to three quarters of it at once, so that the search for them is not made
// for every directory read.
void make_room(IsoImage& image, size_t coming) {
  if (image.kept_records + coming <= image.record_limit) return;
  std::vector<std::pair<uint64_t, uint32_t>> by_age;  // last use, extent
  for (const auto& [extent, kept] : image.directories) by_age.emplace_back(kept.last_use, extent);
  std::sort(by_age.begin(), by_age.end());
  for (const auto& [last_use, extent] : by_age) {
    if (image.kept_records + coming <= image.record_limit * 3 / 4) return;
    const auto at = image.directories.find(extent);
    image.kept_records -= at->second.records.size();
    image.directories.erase(at);
  }
}

// The records of the directory `dir`, met by `path`: read, then kept while it stays in use. A
// directory extent met again by another path (a record pointing back at an ancestor, at its
// own directory or at a directory elsewhere) makes the tree endless or ambiguous, so the image
// is corrupt there; the paths are kept for every directory read, so that this holds of one let
// go and read again too. The records answered hold until the next directory is read.
int directory(IsoImage& image, const IsoRecord& dir, const std::string& path,
              const std::vector<IsoRecord>*& records) {
  const auto known = image.directories.find(dir.extent);
  if (known != image.directories.end()) {
    known->second.last_use = ++image.clock;
    records = &known->second.records;
    return status_ok;
  }
  std::vector<IsoRecord> read;
  if (int status = read_directory(image, dir, path, read)) return status;
  for (const IsoRecord& child : read) {
    if (!child.directory) continue;
    const std::string way = child_path(path, child.name);
    const auto [owner, added] = image.path_of.emplace(child.extent, way);
    if (!added && owner->second != way)
      return damaged(image,
                     shown_path(owner->second) + " and " + shown_path(way) + " are one directory");
  }
  // Kept without the room its reading left.
  read.shrink_to_fit();
  make_room(image, read.size());
  image.kept_records += read.size();
  IsoDirectory& kept = image.directories[dir.extent];
  kept = IsoDirectory{std::move(read), ++image.clock};
  records = &kept.records;
  return status_ok;
}

const IsoRecord* record_named(const std::vector<IsoRecord>& records, const std::string& name) {
  for (const IsoRecord& record : records)
    if (record.name == name) return &record;
  return nullptr;
}

// The root directory record of the volume descriptor `pvd`, into image.root. The descriptor
// itself is sound by now, so what is wrong here is damage, not a file that is no image.
int check_root(IsoImage& image, const uint8_t* pvd) {
  std::string identifier;
  uint8_t flags = 0;
  if (!parse_record(pvd + pvd_root_record, record_min, image.root, identifier, flags) ||
      !image.root.directory)
    return damaged(image, "the root directory record is damaged");
  if (!fits(image, image.root.extent, image.root.size))
    return damaged(image, "the root directory runs past the end of the image");
  return status_ok;
}

// The rest of an open once the source holds a primary volume descriptor, `pvd`: its block
// size, its root directory record and its volume identifier. The image is closed on a failure.
int open_volume(IsoImage& image, const uint8_t* pvd) {
  if (little16(pvd + pvd_block_size) != iso_block) {
    iso_close(image);
    return status_not_ready;
  }
  if (int status = check_root(image, pvd)) {
    iso_close(image);
    return status;
  }
  const char* id = reinterpret_cast<const char*>(pvd + pvd_volume_id);
  image.volume_id.assign(id, strnlen(id, volume_id_width));
  image.volume_id.erase(image.volume_id.find_last_not_of(' ') + 1);
  image.path_of[image.root.extent] = "";
  return status_ok;
}

}  // namespace

std::string iso_dos_name(const std::string& identifier) {
  std::string name = identifier.substr(0, identifier.find(';'));
  if (!name.empty() && name.back() == '.') name.pop_back();
  return dos_upper(name);
}

int iso_open(const std::string& host_path, IsoImage& image) {
  iso_close(image);
  image = IsoImage{};
  // The image is opened without waiting (a fifo swapped in for it would block the open) and
  // looked at through that descriptor; the library then opens the very file it names, so no
  // other file can take the image's name between the look and the library's open.
  const int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return status_not_ready;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return status_not_ready;
  }
  image.blocks = std::min<uint64_t>(static_cast<uint64_t>(st.st_size) / iso_block, max_blocks);
  // The library reads a descriptor cut short as though the file went on in zeros; a file that
  // does not hold the whole block is no image, whatever its first bytes say.
  if (image.blocks <= pvd_block) {
    close(fd);
    return status_not_ready;
  }
  cdio_log_set_handler(drop_log_line);
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  struct stat again;
  const bool by_descriptor =
      stat(opened.c_str(), &again) == 0 && again.st_dev == st.st_dev && again.st_ino == st.st_ino;
  iso9660_t* handle =
      iso9660_open_ext(by_descriptor ? opened.c_str() : host_path.c_str(), ISO_EXTENSION_NONE);
  close(fd);
  if (!handle) return status_not_ready;
  image.source = IsoSource{read_image_file, close_image_file, handle, image.blocks};
  iso9660_pvd_t pvd;
  if (!iso9660_ifs_read_pvd(handle, &pvd)) {
    iso_close(image);
    return status_not_ready;
  }
  uint8_t bytes[sizeof pvd];
  std::memcpy(bytes, &pvd, sizeof pvd);
  return open_volume(image, bytes);
}

int iso_open_source(const IsoSource& source, IsoImage& image) {
  iso_close(image);
  image = IsoImage{};
  image.source = source;
  image.blocks = std::min(source.blocks, max_blocks);
  std::vector<uint8_t> pvd(iso_block);
  if (image.blocks <= pvd_block || read_blocks(image, pvd_block, 1, pvd.data()) != status_ok ||
      pvd[pvd_type] != pvd_type_primary ||
      std::memcmp(pvd.data() + pvd_standard_id, standard_id, sizeof standard_id - 1) != 0) {
    iso_close(image);
    return status_not_ready;
  }
  return open_volume(image, pvd.data());
}

void iso_close(IsoImage& image) {
  if (image.source.close) image.source.close(image.source.context);
  image.source = IsoSource{};
  image.directories.clear();
  image.kept_records = 0;
  image.path_of.clear();
}

int iso_list(IsoImage& image, const std::vector<std::string>& path,
             const std::vector<IsoRecord>*& records) {
  if (!image.source.read) return status_not_ready;
  std::string walked;
  if (int status = directory(image, image.root, walked, records)) return status;
  for (const std::string& name : path) {
    const IsoRecord* next = record_named(*records, name);
    if (!next || !next->directory) return status_path_not_found;
    walked = child_path(walked, name);
    const IsoRecord into = *next;  // `records` is replaced by the next directory's
    if (int status = directory(image, into, walked, records)) return status;
  }
  return status_ok;
}

int iso_find(IsoImage& image, const std::vector<std::string>& path, IsoRecord& record) {
  const std::vector<IsoRecord>* records = nullptr;
  const std::vector<std::string> parent(path.begin(), path.end() - 1);
  if (int status = iso_list(image, parent, records)) return status;
  const IsoRecord* found = record_named(*records, path.back());
  if (!found) return status_file_not_found;
  record = *found;
  return status_ok;
}

int iso_read(const IsoImage& image, const IsoRecord& file, uint64_t offset, void* buffer,
             size_t count, size_t& got) {
  got = 0;
  if (!image.source.read) return status_not_ready;
  if (!fits(image, file.extent, file.size)) return status_read_fault;
  if (offset >= file.size) return status_ok;
  const uint64_t wanted = std::min<uint64_t>(count, file.size - offset);
  std::vector<uint8_t> chunk(read_chunk * iso_block);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (got < wanted) {
    const uint64_t at = offset + got;
    const uint64_t skip = at % iso_block;
    const uint64_t blocks =
        std::min<uint64_t>(read_chunk, (skip + wanted - got + iso_block - 1) / iso_block);
    if (int status = read_blocks(image, file.extent + at / iso_block, static_cast<uint32_t>(blocks),
                                 chunk.data()))
      return status;
    const uint64_t n = std::min<uint64_t>(blocks * iso_block - skip, wanted - got);
    std::memcpy(out + got, chunk.data() + skip, static_cast<size_t>(n));
    got += static_cast<size_t>(n);
  }
  return status_ok;
}
