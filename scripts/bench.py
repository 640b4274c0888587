#!/usr/bin/env python3
"""Measures the program against the cost of the bare work, side by side in one run.

Every workload is built on the fly in a temporary folder. Each is timed against its floor:
`find` over the same disk for the scan and the rebuild, `isoinfo -f` over the disk's ISO 9660
image for the scans of that image and of the same volume as a BIN/CUE disc, `cp` of the area
files followed by a `sync` of just those copies for the sort, the import and the export, and for
--describe over a folder of ZIPs, python's zipfile reading each archive's central directory and
its FILE_ID.DIZ alone, in the bench's own process. The program and its floor run in turn, so a
slower or faster moment of the machine touches both. Each workload runs with n and with 4n of
its work (8,191 and 32,767 areas), for the growth ratio; the table's time and ratio are those of the larger size (a disk
of 20,000 folders for the scan, 32,767 areas, the most a board holds, for the others; 75 and 300
500 and 2,000 ZIPs for --describe). Every run finds the files in the page cache, but for the
cold row of --describe: before each run of the program and of its floor, the ZIPs are dropped
from the page cache (posix_fadvise DONTNEED, which needs no root), so both read them from the
disk.

The catalogue's web pages have a row of their own, on the same board as the catalogue's other rows:
a run with --catalog alone, into a web folder that the run before filled, so that each run
builds the folder anew beside the old one, swaps it in and erases the old one.

Usage: bench.py PROGRAM [--runs N] [--quick] [--only KEY,...]
--only runs the rows of those keys alone (scan, scan_iso, scan_cue, rebuild, sortN, sortD,
sortNrandom, sortDrandom, import, export, describe, describe_cold, catalogue, catalogue_iso,
catalogue_web); the scan, area, describe and catalogue groups each run when one of their keys is
asked for.
Exits 1 when a target is missed, 2 when it cannot run.
"""

import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

MAX_AREAS = 32767
TARGET_RATIO_WALK = 1.5  # the scan and the rebuild, against find
TARGET_RATIO_FILES = 3.0  # the sort, the import and the export, against a copy and sync
TARGET_RATIO_DESCRIBE = 1.5  # --describe over ZIPs, against zipfile reading their directories
TARGET_RATIO_CATALOGUE = 2.0  # the catalogue, against find of the folders and cat of the lists
TARGET_MEMORY_CATALOGUE_KIB = 32 * 1024
CATALOGUE_FILES = 300000  # listed files of the catalogue's board of MAX_AREAS areas
TARGET_GROWTH = 4.5
TARGET_MEMORY_KIB = 16 * 1024
TIME_COMMAND = "/usr/bin/time"


def fail(message):
    print("bench: " + message, file=sys.stderr)
    sys.exit(2)


def build_disk(root, leaves, descriptions):
    """Two levels of folders under `root`, `leaves` of them below the top ones, each with a
    FILES.BBS and one download file; with `descriptions`, every parent holds a Descript.Ion
    naming its children. Answers the download paths in order."""
    tops = max(1, int(leaves ** 0.5 + 0.999))
    per_top = (leaves + tops - 1) // tops
    paths = []
    left = leaves
    os.makedirs(root, exist_ok=True)
    root_lines = []
    for t in range(tops):
        top = "T%04d" % t
        children = min(per_top, left)
        left -= children
        root_lines.append("%s Top folder %d\r\n" % (top, t))
        lines = []
        for s in range(children):
            sub = "S%04d" % s
            folder = os.path.join(root, top, sub)
            os.makedirs(folder)
            with open(os.path.join(folder, "FILES.BBS"), "w") as f:
                f.write("GAME.ZIP A game\r\n")
            with open(os.path.join(folder, "GAME.ZIP"), "w") as f:
                f.write("zip")
            lines.append("%s Folder %d of %d\r\n" % (sub, s, t))
            paths.append("E:\\%s\\%s\\" % (top, sub))
        if descriptions:
            with open(os.path.join(root, top, "Descript.Ion"), "w") as f:
                f.writelines(lines)
        if left == 0:
            break
    if descriptions:
        with open(os.path.join(root, "Descript.Ion"), "w") as f:
            f.writelines(root_lines)
    return paths


def timed(argv, cwd, env):
    """Runs argv under /usr/bin/time; answers (seconds, peak KiB). A failure stops the bench."""
    start = time.perf_counter()
    result = subprocess.run([TIME_COMMAND, "-f", "%M", "--"] + argv, cwd=cwd, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        fail("%s ended with %d:\n%s" % (" ".join(argv), result.returncode, result.stderr))
    peak = int(result.stderr.strip().splitlines()[-1])
    return seconds, peak


def copy_and_sync(source, work):
    """The floor of the area-file workloads: the area files of `source` copied into a folder of
    `work` with cp, then just those files and that folder flushed with sync, as the program
    flushes what it writes and not the whole system."""
    dest = os.path.join(work, "floor")
    os.makedirs(dest, exist_ok=True)
    names = ("SYSFILE.DAT", "SYSFILE.IDX")
    subprocess.run(["cp"] + [os.path.join(source, n) for n in names] + [dest + "/"], check=True)
    subprocess.run(["sync"] + [os.path.join(dest, n) for n in names] + [dest], check=True)
    shutil.rmtree(dest)


class Workload:
    def __init__(self, label, floor_label, target, memory=TARGET_MEMORY_KIB, growth=TARGET_GROWTH):
        self.label = label
        self.growth = growth  # None: the growth is shown, not held to a target
        self.floor_label = floor_label
        self.target = target
        self.memory = memory
        self.results = {}  # size -> (median seconds, median floor seconds, peak KiB)


def measure(runs, prepare, program_argv, floor, board, env, prepare_floor=lambda: None):
    """Alternates the program and its floor `runs` times; answers the medians and the peak.
    `prepare` runs before each run of the program, `prepare_floor` before each of the floor,
    neither timed."""
    times, floors, peaks = [], [], []
    for _ in range(runs):
        prepare()
        seconds, peak = timed(program_argv, board, env)
        times.append(seconds)
        peaks.append(peak)
        prepare_floor()
        start = time.perf_counter()
        floor()
        floors.append(time.perf_counter() - start)
    return statistics.median(times), statistics.median(floors), max(peaks)


def shuffle_board(board, into, seed):
    """A board grown over years: the same records with their names and their download paths
    shuffled, each on its own, so neither sort finds them in order. The index stays as it is,
    since neither field is in it."""
    os.makedirs(into)
    with open(os.path.join(board, "SYSFILE.DAT"), "rb") as f:
        data = f.read()
    records = [bytearray(data[i:i + 640]) for i in range(0, len(data), 640)]
    names = [bytes(r[0:70]) for r in records]
    paths = [bytes(r[112:152]) for r in records]
    shuffler = random.Random(seed)
    shuffler.shuffle(names)
    shuffler.shuffle(paths)
    for record, name, path in zip(records, names, paths):
        record[0:70] = name
        record[112:152] = path
    with open(os.path.join(into, "SYSFILE.DAT"), "wb") as f:
        f.write(b"".join(records))
    shutil.copyfile(os.path.join(board, "SYSFILE.IDX"), os.path.join(into, "SYSFILE.IDX"))


def put_board(source, board):
    for name in ("SYSFILE.DAT", "SYSFILE.IDX"):
        shutil.copyfile(os.path.join(source, name), os.path.join(board, name))


def clear_board(board):
    for name in os.listdir(board):
        path = os.path.join(board, name)
        if os.path.isfile(path):
            os.remove(path)


def run_find(disk):
    subprocess.run(["find", disk], stdout=subprocess.DEVNULL, check=True)


def run_isoinfo(image):
    """The floor of the image scans: every path of the volume listed from its directories."""
    subprocess.run(["isoinfo", "-f", "-i", image], stdout=subprocess.DEVNULL, check=True)


def bench_images(program, work, disk, board, leaves, runs, workloads):
    """(a) the same disk as a CD: its ISO 9660 image, and the same volume as a BIN/CUE disc of
    raw mode-1 sectors, made as the tests make theirs; both against isoinfo's listing of the
    image."""
    image = os.path.join(work, "disk%d.iso" % leaves)
    subprocess.run(["genisoimage", "-quiet", "-o", image, disk], check=True)
    make_disc = os.path.join(os.path.dirname(program), "make_disc")
    stem = os.path.join(work, "disk%d" % leaves)
    sheet = subprocess.run([make_disc, image, "mode1", stem], check=True, stdout=subprocess.PIPE,
                           text=True).stdout.strip()
    for key, entry in (("scan_iso", image), ("scan_cue", sheet)):
        env = dict(os.environ, VESKADO_DRIVES="C=%s;E=%s" % (board, entry), VEMU="C:\\")
        env.pop("VESKADO_VERBOSE", None)
        workloads[key].results[leaves] = measure(
            runs, lambda: clear_board(board), [program, "E:\\"], lambda: run_isoinfo(image),
            board, env)
    for path in (image, stem + ".bin", sheet):
        os.remove(path)


def bench_size(program, work, leaves, runs, workloads, scan_only):
    disk = os.path.join(work, "disk%d" % leaves)
    board = os.path.join(work, "board%d" % leaves)
    os.makedirs(board)
    paths = build_disk(disk, leaves, descriptions=True)
    env = dict(os.environ, VESKADO_DRIVES="C=%s;E=%s" % (board, disk), VEMU="C:\\")
    env.pop("VESKADO_VERBOSE", None)

    # (a) the scan of the whole disk into an empty board
    result = measure(runs, lambda: clear_board(board), [program, "E:\\"],
                     lambda: run_find(disk), board, env)
    workloads["scan"].results[leaves] = result
    if scan_only:
        bench_images(program, work, disk, board, leaves, runs, workloads)
        shutil.rmtree(disk)
        shutil.rmtree(board)
        return

    # The board the other workloads start from: one area per download folder.
    clear_board(board)
    timed([program, "E:\\", "-Q"], board, env)

    # (b) the rebuild: every area checked against its download folder
    workloads["rebuild"].results[leaves] = measure(
        runs, lambda: None, [program, "PURGE", "DUPES", "-Q"], lambda: run_find(disk), board, env)

    # (c) the sorts of areas already in order
    for mode in ("N", "D"):
        workloads["sort" + mode].results[leaves] = measure(
            runs, lambda: None, [program, "SORT:" + mode, "-Q"], lambda: copy_and_sync(board, work),
            board, env)

    # (c) the same sorts of the areas in no order, put back before each run
    ordered = os.path.join(work, "ordered%d" % leaves)
    os.makedirs(ordered)
    put_board(board, ordered)
    shuffled = os.path.join(work, "shuffled%d" % leaves)
    shuffle_board(board, shuffled, leaves)
    for mode in ("N", "D"):
        workloads["sort" + mode + "random"].results[leaves] = measure(
            runs, lambda: put_board(shuffled, board), [program, "SORT:" + mode, "-Q"],
            lambda: copy_and_sync(board, work), board, env)
    put_board(ordered, board)

    # (d) the export of every area, then the import of as many lines into an empty board
    workloads["export"].results[leaves] = measure(
        runs, lambda: None, [program, "EXPORT", "-Q"], lambda: copy_and_sync(board, work), board, env)
    import_list = os.path.join(work, "import%d.imp" % leaves)
    with open(import_list, "w", newline="") as f:
        for i, path in enumerate(paths):
            f.write("%s,Imported area %d\r\n" % (path, i))
    area_files = os.path.join(work, "areas%d" % leaves)
    os.makedirs(area_files)
    for name in ("SYSFILE.DAT", "SYSFILE.IDX"):
        shutil.copyfile(os.path.join(board, name), os.path.join(area_files, name))

    def fresh_import():
        clear_board(board)
        shutil.copyfile(import_list, os.path.join(board, "VESKADO.IMP"))

    def import_floor():
        # The copy works on area files as large as the import writes.
        copy_and_sync(area_files, work)

    workloads["import"].results[leaves] = measure(
        runs, fresh_import, [program, "IMPORT", "-Q"], import_floor, board, env)
    shutil.rmtree(disk)
    shutil.rmtree(board)


def build_catalogue_disk(root, areas, files):
    """`areas` download folders under `root` in two levels, holding `files` listed files between
    them, each folder's FILES.BBS naming its own: a header line, each file with a description and,
    for every third, a continuation line; one file in ten of a list is not in the folder
    (offline), one folder in eight also holds the files of the one before it (duplicates), and
    one file in twenty is of the last days, the others years old, as on a board that grows.
    Answers the host paths of the lists."""
    old = time.time() - 3 * 365 * 86400
    tops = max(1, int(areas ** 0.5 + 0.999))
    lists = []
    base, extra = divmod(files, areas)
    made = 0
    for a in range(areas):
        folder = os.path.join(root, "T%04d" % (a // tops), "S%04d" % (a % tops))
        os.makedirs(folder)
        count = base + (1 if a < extra else 0)
        owner = a - 1 if a % 8 == 7 else a
        lines = ["Files of folder %d\r\n" % a]
        for f in range(count):
            name = "A%05d%02d.ZIP" % (owner, f % 100) if f < 100 else "B%07d.ZIP" % made
            lines.append("%-12s Game %d of folder %d, shareware\r\n" % (name, f, a))
            if f % 3 == 0:
                lines.append("             | with its levels and a high score table\r\n")
            if f % 10 != 9:
                path = os.path.join(folder, name)
                with open(path, "w") as out:
                    out.write("z" * (f + 1))
                if made % 20 != 0:
                    os.utime(path, (old, old))
            made += 1
        path = os.path.join(folder, "FILES.BBS")
        with open(path, "w", newline="") as out:
            out.writelines(lines)
        lists.append(path)
    return lists


def catalogue_floor(disk, lists_file):
    """The floor of the catalogue: every download folder listed with find, then every list read
    with cat."""
    run_find(disk)
    with open(lists_file, "rb") as names:
        subprocess.run(["xargs", "-0", "cat"], stdin=names, stdout=subprocess.DEVNULL, check=True)


def bench_catalogue(program, work, areas, files, runs, workloads, keys):
    """(f) the catalogue of a board of `areas` areas and `files` listed files: the master list
    and the new list with their ZIPs and the JSON, from the download folders and from the same
    disk as an ISO 9660 image, and the web pages from the folders; each against find and cat over
    the folders. Only the rows of `keys` run."""
    disk = os.path.join(work, "catdisk%d" % areas)
    board = os.path.join(work, "catboard%d" % areas)
    out = os.path.join(work, "catout%d" % areas)
    os.makedirs(board)
    os.makedirs(os.path.join(out, "WEB"))
    lists = build_catalogue_disk(disk, areas, files)
    lists_file = os.path.join(work, "catlists%d" % areas)
    with open(lists_file, "wb") as f:
        f.write(b"\0".join(p.encode() for p in lists))
    image = os.path.join(work, "catdisk%d.iso" % areas)
    if "catalogue_iso" in keys:
        subprocess.run(["genisoimage", "-quiet", "-o", image, disk], check=True)
    lists_args = ["--all-files", os.path.join(out, "ALLFILES.TXT"), "--new-files",
                  os.path.join(out, "NEWFILES.TXT"), "--catalog-json",
                  os.path.join(out, "FILES.JSN")]
    web_args = ["--catalog", os.path.join(out, "WEB")]
    rows = (("catalogue", disk, lists_args), ("catalogue_iso", image, lists_args),
            ("catalogue_web", disk, web_args))
    for key, entry, args in rows:
        if key not in keys:
            continue
        env = dict(os.environ, VESKADO_DRIVES="C=%s;E=%s;W=%s" % (board, entry, out),
                   VEMU="C:\\")
        env.pop("VESKADO_VERBOSE", None)
        clear_board(board)
        timed([program, "E:\\", "-Q", "LEV", "NORMAL"], board, env)
        workloads[key].results[areas] = measure(
            runs, lambda: None, [program] + args, lambda: catalogue_floor(disk, lists_file),
            board, env)
    if "catalogue" in keys or "catalogue_iso" in keys:
        with open(os.path.join(out, "ALLFILES.TXT"), "rb") as f:
            listed = f.read().count(b" of folder ")
        if listed != files:
            fail("the master list shows %d of %d files" % (listed, files))
    if "catalogue_web" in keys:
        # Every area linked from the index to its place on a page that is there.
        web = os.path.join(out, "WEB")
        with open(os.path.join(web, "INDEX.HTM"), "rb") as f:
            links = re.findall(rb'href="(A[0-9]{5}\.HTM)#a[0-9]+"', f.read())
        missing = set(links) - set(name.encode() for name in os.listdir(web))
        if len(links) != areas or missing:
            fail("the web index links %d of %d areas, to %d pages not there"
                 % (len(links), areas, len(missing)))
    for path in (disk, board, out):
        shutil.rmtree(path)
    for path in (image, lists_file):
        if os.path.exists(path):
            os.remove(path)


ZIP_DESCRIPTION = b"Space shooter\r\nwith lasers and a high score table\r\n"

def read_zip_descriptions(paths):
    """The floor of --describe, in the bench's own process: each archive's central directory
    read, then its description entry, as python's zipfile does (the end record, the directory,
    one local header and its data)."""
    for path in paths:
        with zipfile.ZipFile(path) as archive:
            archive.read("FILE_ID.DIZ")


def drop_from_cache(paths):
    """Has the kernel let go of the cached pages of `paths` (written back first), so that the
    next read of them comes from the disk."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def build_zips(folder, count, seed):
    """`count` ZIPs of 100 to 600 KB in `folder`, made of incompressible entries of 10 to 30 KB,
    each with its FILE_ID.DIZ last, where a reader going through the entries meets it last.
    Answers their paths."""
    os.makedirs(folder)
    maker = random.Random(seed)
    paths = []
    for number in range(count):
        path = os.path.join(folder, "GAME%04d.ZIP" % number)
        size = maker.randint(100 * 1024, 600 * 1024)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            written = 0
            entry = 0
            while written < size:
                part = min(maker.randint(10 * 1024, 30 * 1024), size - written)
                # Incompressible, as the packed files of real archives are: stored as they are.
                archive.writestr("FILE%04d.DAT" % entry, maker.randbytes(part), zipfile.ZIP_STORED)
                written += part
                entry += 1
            archive.writestr("FILE_ID.DIZ", ZIP_DESCRIPTION)
        paths.append(path)
    return paths


def bench_describe(program, work, count, runs, workloads):
    """--describe over one area of `count` ZIPs, each list made anew, against zipfile."""
    disk = os.path.join(work, "zips%d" % count)
    board = os.path.join(work, "zipboard%d" % count)
    lists = os.path.join(board, "LISTS")
    os.makedirs(lists)
    paths = build_zips(os.path.join(disk, "GAMES"), count, count)
    env = dict(os.environ, VESKADO_DRIVES="C=%s;E=%s" % (board, disk), VEMU="C:\\")
    env.pop("VESKADO_VERBOSE", None)

    def fresh_board():
        clear_board(board)
        clear_board(lists)

    def fresh_board_cold():
        fresh_board()
        drop_from_cache(paths)

    argv = [program, "--describe", "E:\\", "CREATEFBBS", "C:\\LISTS", "-Q"]
    for key, prepare, prepare_floor in (("describe", fresh_board, lambda: None),
                                        ("describe_cold", fresh_board_cold,
                                         lambda: drop_from_cache(paths))):
        workloads[key].results[count] = measure(
            runs, prepare, argv, lambda: read_zip_descriptions(paths), board, env, prepare_floor)
        with open(os.path.join(lists, "FILES.1"), "rb") as f:
            described = f.read().count(b"Space shooter")
        if described != count:
            fail("--describe gave %d of %d ZIPs their description" % (described, count))
    shutil.rmtree(disk)
    shutil.rmtree(board)


def main():
    args = sys.argv[1:]
    if not args:
        fail("usage: bench.py PROGRAM [--runs N] [--quick] [--only KEY,...]")
    program = os.path.abspath(args[0])
    runs = 5
    quick = "--quick" in args
    if "--runs" in args:
        runs = int(args[args.index("--runs") + 1])
    if not os.access(program, os.X_OK):
        fail("no program at %s (run make first)" % program)
    if not os.access(os.path.join(os.path.dirname(program), "make_disc"), os.X_OK):
        fail("no make_disc beside %s (make bench builds it)" % program)
    if not os.access(TIME_COMMAND, os.X_OK):
        fail("%s is needed for the peak memory (Debian package: time)" % TIME_COMMAND)

    # The scan's disk of 20,000 folders is its 4n: 80,000 folders with a list each would pass
    # the last area number.
    scan_n = 5000 if not quick else 500
    area_n = (MAX_AREAS // 4) if not quick else 800
    workloads = {
        "scan": Workload("(a) scan, two levels", "find", TARGET_RATIO_WALK),
        "scan_iso": Workload("(a) scan, ISO image", "isoinfo", TARGET_RATIO_WALK),
        "scan_cue": Workload("(a) scan, BIN/CUE", "isoinfo", TARGET_RATIO_WALK),
        "rebuild": Workload("(b) PURGE DUPES", "find", TARGET_RATIO_WALK),
        "sortN": Workload("(c) SORT:N", "cp+sync", TARGET_RATIO_FILES),
        "sortD": Workload("(c) SORT:D", "cp+sync", TARGET_RATIO_FILES),
        "sortNrandom": Workload("(c) SORT:N, no order", "cp+sync", TARGET_RATIO_FILES),
        "sortDrandom": Workload("(c) SORT:D, no order", "cp+sync", TARGET_RATIO_FILES),
        "import": Workload("(d) IMPORT", "cp+sync", TARGET_RATIO_FILES),
        "export": Workload("(d) EXPORT", "cp+sync", TARGET_RATIO_FILES),
        "describe": Workload("(e) --describe, ZIPs", "zipfile", TARGET_RATIO_DESCRIBE),
        # A cold read's growth is the disk's: four times the archives are four times the reads,
        # give or take where they lie, so the cold row is held to its ratio alone.
        "describe_cold": Workload("(e) --describe, cold", "zipfile", TARGET_RATIO_DESCRIBE,
                                  growth=None),
        "catalogue": Workload("(f) catalogue, folders", "find+cat", TARGET_RATIO_CATALOGUE,
                              TARGET_MEMORY_CATALOGUE_KIB),
        "catalogue_iso": Workload("(f) catalogue, ISO", "find+cat", TARGET_RATIO_CATALOGUE,
                                  TARGET_MEMORY_CATALOGUE_KIB),
        "catalogue_web": Workload("(f) catalogue, web", "find+cat", TARGET_RATIO_CATALOGUE,
                                  TARGET_MEMORY_CATALOGUE_KIB),
    }
    only = set(workloads)
    if "--only" in args:
        only = set(args[args.index("--only") + 1].split(","))
        if not only or not only <= set(workloads):
            fail("--only takes keys of " + ", ".join(workloads))
    sizes = {key: (scan_n, scan_n * 4) for key in ("scan", "scan_iso", "scan_cue")}
    for key in ("rebuild", "sortN", "sortD", "sortNrandom", "sortDrandom", "import", "export"):
        sizes[key] = (area_n, MAX_AREAS if not quick else area_n * 4)
    zips_n = 500 if not quick else 25
    sizes["describe"] = sizes["describe_cold"] = (zips_n, zips_n * 4)
    catalogue_n = area_n
    sizes["catalogue"] = (catalogue_n, catalogue_n * 4 if quick else MAX_AREAS)
    sizes["catalogue_iso"] = sizes["catalogue_web"] = sizes["catalogue"]
    catalogue_files = {catalogue_n: CATALOGUE_FILES * catalogue_n // MAX_AREAS,
                       sizes["catalogue"][1]: CATALOGUE_FILES * sizes["catalogue"][1] // MAX_AREAS}

    work = tempfile.mkdtemp(prefix="veskado-bench.")
    work = os.path.realpath(work)
    try:
        # One disk per size; the scan's sizes are its own, the area workloads share theirs.
        if only & {"scan", "scan_iso", "scan_cue"}:
            for leaves in sizes["scan"]:
                bench_size(program, work, leaves, runs, workloads, scan_only=True)
        scan_results = dict(workloads["scan"].results)
        if only & {"rebuild", "sortN", "sortD", "sortNrandom", "sortDrandom", "import", "export"}:
            for leaves in sizes["rebuild"]:
                bench_size(program, work, leaves, runs, workloads, scan_only=False)
        workloads["scan"].results = scan_results
        if only & {"describe", "describe_cold"}:
            for count in sizes["describe"]:
                bench_describe(program, work, count, runs, workloads)
        catalogue_keys = only & {"catalogue", "catalogue_iso", "catalogue_web"}
        if catalogue_keys:
            for areas in sizes["catalogue"]:
                bench_catalogue(program, work, areas, catalogue_files[areas], runs, workloads,
                                catalogue_keys)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    header = "%-22s %9s %9s %-8s %7s %7s %9s" % ("workload", "n", "median s", "floor",
                                                  "floor s", "ratio", "growth")
    print(header + " %9s" % "peak KiB")
    missed = []
    for key, w in workloads.items():
        if key not in only:
            continue
        small, large = sizes[key]
        t_small = w.results[small][0]
        t_large, floor_large, peak_large = w.results[large]
        peak = max(w.results[small][2], peak_large)
        ratio = t_large / floor_large if floor_large > 0 else float("inf")
        growth = t_large / t_small if t_small > 0 else float("inf")
        print("%-22s %9d %9.3f %-8s %7.3f %7.2f %9.2f %9d" %
              (w.label, large, t_large, w.floor_label, floor_large, ratio, growth, peak))
        if ratio > w.target:
            missed.append("%s ratio %.2f > %.1f" % (w.label, ratio, w.target))
        if w.growth is not None and growth > w.growth:
            missed.append("%s growth %.2f > %.1f" % (w.label, growth, w.growth))
        if peak >= w.memory:
            missed.append("%s peak %d KiB >= %d" % (w.label, peak, w.memory))
    if missed:
        print("bench: %d target(s) missed: %s" % (len(missed), "; ".join(missed)))
        return 1
    print("bench: every target met (ratios within 1.5x of find, isoinfo and zipfile, 3x of "
          "cp+sync and 2x of find+cat, growth at most 4.5, peak under 16 MiB, 32 MiB for the "
          "catalogue), %d runs each, warm cache but for the cold row" % runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
