// make_disc ISO FORM STEM: writes the volume of the ISO image ISO in FORM (iso, mode1, mode2,
// cooked, mode1-audio, mode2-audio-file) as STEM.iso or STEM.bin and STEM.cue, the way the tests
// make their discs, and prints the host path a drive entry names. For the bench.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cd_images.h"

int main(int argc, char** argv) {
  DiscForm form;
  if (argc != 4 || !disc_form_named(argv[2], form)) {
    std::fprintf(stderr, "usage: make_disc ISO FORM STEM\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in || bytes.str().empty()) {
    std::fprintf(stderr, "make_disc: %s cannot be read\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", write_disc(bytes.str(), form, argv[3]).c_str());
  return 0;
}
