// The backend tables of the drive view, row by row: what every read-only backend's write rows
// answer, whichever backend it is, so that a new CD backend built from the CD rows or of its
// own refuses every write as a write-protected disc does.
#include <string>
#include <vector>

#include "platform/drive/backend_choice.h"
#include "platform/drive/drive_backend.h"
#include "platform/drive/iso_image.h"
#include "test_support.h"

namespace {

// The answer of each write row of `backend` for a drive on `host_path`, in a fixed order:
// create, erase, rename, the host folder of a directory, a staged file, a staged second name,
// and a write to a file the backend opened (when it opens one).
std::vector<int> write_answers(const DriveBackend& backend, const std::string& host_path) {
  Drive drive;
  drive.backend = &backend;
  drive.host_root = host_path;
  const DosLocation file{4, {"A.TXT"}};
  const DosLocation other{4, {"B.TXT"}};
  DosFile made;
  StagedPlace place;
  std::string host_folder;
  std::vector<int> answers = {
      backend.create(drive, file, made),
      backend.erase(drive, file),
      backend.rename(drive, file, other),
      backend.directory_host(drive, DosLocation{4, {}}, host_folder),
      backend.stage(drive, file, true, made, place),
      backend.stage_link(drive, file, other, made, place),
  };
  DosFile opened;
  if (backend.open(drive, file, opened) == status_ok) {
    answers.push_back(backend.write(opened, "x", 1));
    backend.close(opened);
  }
  return answers;
}

// Whether the backend opens the disc image `host_path` as a sound one.
bool reads_disc(const DriveBackend& backend, const std::string& host_path) {
  IsoImage image;
  const int status = backend.open_disc(host_path, image);
  iso_close(image);
  return status == status_ok;
}

class BackendTableTest : public TempDirTest {};

// A read-only backend answers every write 150 when its disc reads, the write to an open file
// included, and 152 when the drive holds nothing it can read; nothing is made on the host.
TEST_F(BackendTableTest, EveryWriteRowOfAReadOnlyBackendRefusesTheWrite) {
  build_tree(root, {{"c/", ""}, {"t/A.TXT", "a"}});
  make_image(root + "/t", root + "/cd.iso");
  write_host_file(root + "/text.iso", "not an image");
  mount_drives("C=" + root + "/c", root + "/c");
  int readable_discs = 0;
  for (const DriveBackend* backend : every_backend()) {
    if (!backend->read_only) continue;
    SCOPED_TRACE(backend->kind_text);
    const bool reads = reads_disc(*backend, root + "/cd.iso");
    readable_discs += reads;
    const std::vector<int> on_image = write_answers(*backend, root + "/cd.iso");
    EXPECT_EQ(on_image, std::vector<int>(reads ? 7 : 6, reads ? 150 : 152));
    EXPECT_EQ(write_answers(*backend, root + "/text.iso"), std::vector<int>(6, 152));
  }
  EXPECT_GE(readable_discs, 1);
  EXPECT_EQ(host_listing(root), (std::vector<std::string>{"c", "cd.iso", "t", "text.iso"}));
}

}  // namespace
