// The backend tables of the drive view, row by row: what every read-only backend's write rows
// answer, whichever backend it is, so that a new CD backend built from the CD rows or of its
// own refuses every write as a write-protected disc does.
#include <set>
#include <string>
#include <vector>

#include "cd_images.h"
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
      backend.create(drive, file, made).code,
      backend.erase(drive, file).code,
      backend.rename(drive, file, other).code,
      backend.directory_host(drive, DosLocation{4, {}}, host_folder).code,
      backend.stage(drive, file, true, made, place).code,
      backend.stage_link(drive, file, other, made, place).code,
  };
  DosFile opened;
  if (backend.open(drive, file, opened) == status_ok) {
    answers.push_back(backend.write(opened, "x", 1).code);
    (void)backend.close(opened);
  }
  return answers;
}

// What the backend's open makes of the disc image `host_path`: 0, 100 or 152.
int disc_status(const DriveBackend& backend, const std::string& host_path) {
  IsoImage image;
  const int status = backend.open_disc(host_path, image);
  iso_close(image);
  return status;
}

class BackendTableTest : public TempDirTest {};

// A read-only backend answers every write 150 when its disc reads, a damaged one too, the write
// to an open file included, and 152 when the drive holds nothing it can read; nothing is made on
// the host. Every disc of every form, sound and damaged, is tried on every read-only backend,
// and each such backend must be the one the picker gives some entry here, so that a backend
// added later meets a disc of its own kind.
TEST_F(BackendTableTest, EveryWriteRowOfAReadOnlyBackendRefusesTheWrite) {
  build_tree(root, {{"c/", ""}, {"t/A.TXT", "a"}, {"forms/", ""}});
  make_image(root + "/t", root + "/cd.iso");
  const std::string sound = read_host_file(root + "/cd.iso");
  std::string damaged = sound;
  damaged[16 * 2048 + 156] = 20;  // the root's record, too short for its fields
  write_host_file(root + "/text.iso", "not an image");
  write_host_file(root + "/lost.cue", "FILE \"lost.bin\" BINARY\nTRACK 01 MODE1/2352\n");
  std::vector<std::string> discs = {root + "/cd.iso", root + "/text.iso", root + "/lost.cue"};
  for (DiscForm form : all_disc_forms) {
    const std::string name = disc_test_name(form);
    discs.push_back(write_disc(sound, form, root + "/forms/" + name));
    discs.push_back(write_disc(damaged, form, root + "/forms/damaged-" + name));
  }
  mount_drives("C=" + root + "/c", root + "/c");
  const std::vector<std::string> forms = host_listing(root + "/forms");
  testing::internal::CaptureStderr();  // the damaged discs are named there
  std::set<const DriveBackend*> picked;
  for (const std::string& disc : discs) picked.insert(backend_for_entry(disc));
  int readable_discs = 0;
  for (const DriveBackend* backend : every_backend()) {
    if (!backend->read_only) continue;
    SCOPED_TRACE(backend->kind_text);
    EXPECT_TRUE(picked.count(backend)) << "no disc here is of this kind";
    for (const std::string& disc : discs) {
      SCOPED_TRACE(disc);
      const int status = disc_status(*backend, disc);
      readable_discs += status == status_ok;
      const size_t rows = status == status_ok ? 7 : 6;
      EXPECT_EQ(write_answers(*backend, disc),
                std::vector<int>(rows, status == status_not_ready ? 152 : 150));
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GE(readable_discs, 1);
  EXPECT_EQ(host_listing(root),
            (std::vector<std::string>{"c", "cd.iso", "forms", "lost.cue", "t", "text.iso"}));
  EXPECT_EQ(host_listing(root + "/forms"), forms);
}

}  // namespace
