// Where pulsegen-wav writes, tried as a hostile user would: descriptors and
// appends, FIFOs, closed pipes, permission bits and owners, read-only files
// and directories, symbolic links, long names, and signals mid-write. No
// data may be lost and no temporary file left behind.
#include <sys/stat.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "cli_test.h"
#include "gtest/gtest.h"
#include "model.h"

namespace clitest {
namespace {

// 62 bytes: 8 high and 8 low samples at 8000 Hz.
const char* const kSmall = "--size 2 --rate 8000";

// Takes a by value, so the caller's vector is untouched. This builds "log\n" followed by the
// image.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One way of handing the program an already-open descriptor by path. $S holds kSmall.
struct DescriptorCase {
  const char* name;
  const char* script;  // $OUT/log.txt holds "log\n" at start
  // 0 when the write succeeds, 1 when the descriptor cannot take it.
  int status;
  // Rows that open log.txt with >> place the image after "log\n".
  bool appended;  // log.txt gains the image; else it stays "log\n"
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class WaveCliDescriptors : public WaveCli, public testing::WithParamInterface<DescriptorCase> {};

TEST_P(WaveCliDescriptors, WrittenThroughTheShellsDescriptor) {
  const DescriptorCase& c = GetParam();
  // The stderr redirect is appended to the script's last command, which is always the $BIN run. $S
  // is expanded unquoted, so it splits into its four words.
  const std::string script = std::string("printf 'log\\n' >\"$OUT/log.txt\"; S='") + kSmall +
                             "'; " + c.script + " 2>\"$ERR\"";
  EXPECT_EQ(Shell(script), c.status) << Err();
  const Bytes log = {'l', 'o', 'g', '\n'};
  // kSmall with the default pause and pulse of 1000. The header says this is 62 bytes.
  const Bytes image = model::StartRun(1000, 1000, 2, 8000).Bytes();
  EXPECT_EQ(ReadBytes(out_ / "log.txt"), c.appended ? Concat(log, image) : log);
  // symlink_status does not follow links, so log.txt must still be a regular file, never replaced
  // by a link or a new file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out_ / "log.txt")));
  for (const std::string& name : OutEntries()) {
    // "link" is made only by linkToStdout. Any other name is a leftover.
    EXPECT_TRUE(name == "log.txt" || name == "link") << "left behind: " << name;
  }
  if (c.status != 0) {
    EXPECT_NE(Err().find("pulsegen-wav: cannot write "), std::string::npos);
  }
}

// In dotDot, ../dev/./fd/1 resolves from /dev to /dev/fd/1. closedDescriptor names fd 7, which is
// not open. readOnlyDescriptor has fd 3 open only for reading. Both must fail with exit 1 and
// leave log.txt as it was.
INSTANTIATE_TEST_SUITE_P(
    Paths, WaveCliDescriptors,
    testing::Values(
        DescriptorCase{"devStdout", R"("$BIN" $S -o /dev/stdout >>"$OUT/log.txt")", 0, true},
        DescriptorCase{"devFd3", R"("$BIN" $S -o /dev/fd/3 3>>"$OUT/log.txt")", 0, true},
        DescriptorCase{"procSelfFd", R"("$BIN" $S -o /proc/self/fd/1 >>"$OUT/log.txt")", 0, true},
        DescriptorCase{"dotDot", R"(cd /dev && "$BIN" $S -o ../dev/./fd/1 >>"$OUT/log.txt")", 0,
                       true},
        DescriptorCase{
            "linkToStdout",
            R"(ln -s /dev/stdout "$OUT/link"; "$BIN" $S -o "$OUT/link" >>"$OUT/log.txt")", 0, true},
        DescriptorCase{"closedDescriptor", R"("$BIN" $S -o /dev/fd/7)", 1, false},
        DescriptorCase{"readOnlyDescriptor", R"("$BIN" $S -o /dev/fd/3 3<"$OUT/log.txt")", 1,
                       false}),
    [](const testing::TestParamInfo<DescriptorCase>& tested) {
      return std::string(tested.param.name);
    });

TEST_F(WaveCli, FifoIsWrittenInPlace) {
  // cat reads the FIFO in the background. s=$? keeps $BIN's status across wait, so the reader is
  // finished before the file is read.
  ASSERT_EQ(Shell(std::string("mkfifo \"$OUT/p\"; cat \"$OUT/p\" >\"$OUT/got\" & \"$BIN\" ") +
                  kSmall + " -o \"$OUT/p\" 2>\"$ERR\"; s=$?; wait; exit $s"),
            0)
      << Err();
  EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "got"), model::StartRun(1000, 1000, 2, 8000)), "");
  // The FIFO itself must stay a FIFO, not be replaced by a regular file.
  EXPECT_TRUE(fs::is_fifo(out_ / "p"));
}

// When the reader goes away the command ends by SIGPIPE, as cat does: no
// message of its own (the train report came before the write).
TEST_F(WaveCli, ClosedPipeEndsQuietly) {
  // --size 100000 writes far more than the 10 bytes head reads, so a write hits the closed reader.
  // In bash, PIPESTATUS[0] is $BIN's status, not head's.
  for (const char* script :
       {R"("$BIN" --size 100000 2>"$ERR" | head -c 10 >/dev/null; exit ${PIPESTATUS[0]})",
        R"(mkfifo "$OUT/p"; head -c 10 "$OUT/p" >/dev/null & "$BIN" --size 100000 -o "$OUT/p")"
        R"( 2>"$ERR")"}) {
    // A shell reports a process killed by a signal as 128 plus the signal number.
    EXPECT_EQ(Shell(script), 128 + SIGPIPE) << script;
    EXPECT_EQ(Err().find("pulsegen-wav:"), std::string::npos) << Err();
  }
}

struct ModeCase {
  const char* name;
  const char* prepare;  // makes $OUT/out.wav, or not
  // Handed to the shell's umask right before the run.
  const char* umask;
  // Compared with st_mode & 07777, which keeps the permission, setuid, setgid and sticky bits and
  // drops the file-type bits.
  unsigned mode;  // of out.wav afterwards
  // When set, the file's uid must be 65534 afterwards.
  bool ownedByNobody;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class WaveCliModes : public WaveCli, public testing::WithParamInterface<ModeCase> {};

TEST_P(WaveCliModes, ReplacedFileKeepsModeAndOwner) {
  const ModeCase& c = GetParam();
  for (const char* bin : {"$BIN", "$BIN_NAMED"}) {
    // Each binary starts from what prepare makes, not from the previous round's file.
    fs::remove(out_ / "out.wav");
    ASSERT_EQ(Shell(std::string(c.prepare) + "; umask " + c.umask + "; \"" + bin + "\" " + kSmall +
                    " -o \"$OUT/out.wav\" 2>\"$ERR\""),
              0)
        << bin << ": " << Err();
    struct stat info {};
    ASSERT_EQ(lstat((out_ / "out.wav").c_str(), &info), 0);
    // A new file gets 0666 masked by the umask: 0666 & ~022 = 0644. An old file keeps its own
    // bits: old750 stays 0750 even under umask 077.
    EXPECT_EQ(info.st_mode & 07777, c.mode) << bin;
    if (c.ownedByNobody) {
      EXPECT_EQ(info.st_uid, 65534u) << bin;
    }
    EXPECT_EQ(DiffFromModel(ReadBytes(out_ / "out.wav"), model::StartRun(1000, 1000, 2, 8000)), "")
        << bin;
    // Only out.wav may remain; no temporary file is left.
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"out.wav"}) << bin;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveCliModes,
    testing::Values(ModeCase{"newUmask022", "true", "022", 0644, false},
                    ModeCase{"newUmask077", "true", "077", 0600, false},
                    ModeCase{"old600", "echo old >\"$OUT/out.wav\"; chmod 600 \"$OUT/out.wav\"",
                             "022", 0600, false},
                    ModeCase{"old750", "echo old >\"$OUT/out.wav\"; chmod 750 \"$OUT/out.wav\"",
                             "077", 0750, false},
                    ModeCase{"oldOwner",
                             "echo old >\"$OUT/out.wav\"; chown nobody \"$OUT/out.wav\"; "
                             "chmod 640 \"$OUT/out.wav\"",
                             "022", 0640, true}),
    [](const testing::TestParamInfo<ModeCase>& tested) { return std::string(tested.param.name); });

// Run as nobody, so that the permission bits count (the tests run as root).
struct UserCase {
  const char* name;
  // Runs as root, after $OUT/d has been made.
  const char* prepare;  // as root; $OUT/d is made first
  int status;
  // Must appear in standard error in every row, including the warning on the row that succeeds.
  const char* errPart;
  // An empty string means $OUT/d must end up empty. Any other text must equal the file's exact
  // contents.
  const char* content;  // of $OUT/d/out.wav afterwards; nullptr: the image
};

void PrintTo(const UserCase& c, std::ostream* os) { *os << c.name; }

class WaveCliAsUser : public WaveCli, public testing::WithParamInterface<UserCase> {};

TEST_P(WaveCliAsUser, PermissionsCountAsForTheShell) {
  const UserCase& c = GetParam();
  // $OUT and its parent are made 755 so nobody can reach d. The inode of any existing out.wav is
  // recorded first. If it changes, the script exits 99, a status no row expects, so an old file
  // must be written in place.
  const std::string script =
      std::string("chmod 755 \"$(dirname \"$OUT\")\" \"$OUT\"; mkdir \"$OUT/d\"; ") + c.prepare +
      "; ino=$(stat -c %i \"$OUT/d/out.wav\" 2>/dev/null); "
      "setpriv --reuid=nobody --regid=nogroup --clear-groups \"$BIN\" " +
      kSmall +
      " -o \"$OUT/d/out.wav\" 2>\"$ERR\"; s=$?; "
      "[ -z \"$ino\" ] || [ \"$ino\" = \"$(stat -c %i \"$OUT/d/out.wav\")\" ] || exit 99;"
      " exit $s";
  EXPECT_EQ(Shell(script), c.status) << Err();
  EXPECT_NE(Err().find(c.errPart), std::string::npos) << Err();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out_ / "d"))
    names.push_back(entry.path().filename());
  if (c.content == nullptr) {
    EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
    EXPECT_EQ(
        DiffFromModel(ReadBytes(out_ / "d" / "out.wav"), model::StartRun(1000, 1000, 2, 8000)), "");
  } else if (*c.content == '\0') {
    // The empty-content row: nothing may be created in d, not even a temporary file.
    EXPECT_TRUE(names.empty());
  } else {
    EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
    const Bytes bytes = ReadBytes(out_ / "d" / "out.wav");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content);
  }
}

// readOnlyFile: nobody owns both d and a mode-444 file; the run fails and "old\n" stays.
// unwritableDirectory: nobody cannot create a temporary file in root's d, so the owned file is
// written in place with a warning. newFileInUnwritableDirectory fails with EACCES, and d stays
// empty.
INSTANTIATE_TEST_SUITE_P(
    Permissions, WaveCliAsUser,
    testing::Values(
        // A 444 file in a directory the user may write: refused like `>`.
        UserCase{"readOnlyFile",
                 "chown nobody \"$OUT/d\"; echo old >\"$OUT/d/out.wav\"; "
                 "chown nobody \"$OUT/d/out.wav\"; chmod 444 \"$OUT/d/out.wav\"",
                 1, "pulsegen-wav: cannot write ", "old\n"},
        // A writable file in root's directory: written in place (same inode).
        UserCase{"unwritableDirectory",
                 "echo old >\"$OUT/d/out.wav\"; chown nobody \"$OUT/d/out.wav\"", 0,
                 "pulsegen-wav: warning: cannot create files in ", nullptr},
        UserCase{"newFileInUnwritableDirectory", "true", 1, "Permission denied", ""}),
    [](const testing::TestParamInfo<UserCase>& tested) { return std::string(tested.param.name); });

struct LinkCase {
  const char* name;
  const char* prepare;  // makes links in $OUT; the command writes -o "$OUT/link"
  const char* written;  // the file that must hold the image, under $OUT
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class WaveCliLinks : public WaveCli, public testing::WithParamInterface<LinkCase> {};

TEST_P(WaveCliLinks, TargetIsWrittenAndTheLinkStays) {
  const LinkCase& c = GetParam();
  for (const char* bin : {"$BIN", "$BIN_NAMED"}) {
    // The run happens only if prepare's last command succeeded.
    ASSERT_EQ(Shell(std::string("cd \"$OUT\" && { ") + c.prepare + "; } && \"" + bin + "\" " +
                    kSmall + " -o \"$OUT/link\" 2>\"$ERR\""),
              0)
        << bin << ": " << Err();
    EXPECT_TRUE(fs::is_symlink(out_ / "link")) << bin;
    EXPECT_EQ(DiffFromModel(ReadBytes(out_ / c.written), model::StartRun(1000, 1000, 2, 8000)), "")
        << bin;
    for (const auto& entry : fs::recursive_directory_iterator(out_)) {
      // rfind(prefix, 0) == 0 tests "starts with". No entry in the tree may begin with
      // ".pulsegen-wav".
      EXPECT_NE(entry.path().filename().string().rfind(".pulsegen-wav", 0), 0u) << entry.path();
    }
    // Emptied for the next binary, since prepare's ln and mkdir would fail on names that already
    // exist.
    fs::remove_all(out_);
    fs::create_directory(out_);
  }
}

// In chain, link leads to sub/l2, which leads to ../t.wav relative to sub, which is t.wav. In
// dangling, the write creates sub/new.wav through the link.
INSTANTIATE_TEST_SUITE_P(
    Links, WaveCliLinks,
    testing::Values(LinkCase{"toExisting", "echo old >t.wav; ln -s t.wav link", "t.wav"},
                    LinkCase{"dangling", "mkdir sub; ln -s sub/new.wav link", "sub/new.wav"},
                    LinkCase{"chain",
                             "mkdir sub; echo old >t.wav; ln -s ../t.wav sub/l2; ln -s sub/l2 link",
                             "t.wav"}),
    [](const testing::TestParamInfo<LinkCase>& tested) { return std::string(tested.param.name); });

TEST_F(WaveCli, LinkLoopIsAWriteError) {
  // a and link point at each other, so resolving the path fails with ELOOP, and the exit status
  // must be 1.
  EXPECT_EQ(Shell(std::string("cd \"$OUT\"; ln -s a link; ln -s link a; \"$BIN\" ") + kSmall +
                  " -o \"$OUT/link\" 2>\"$ERR\""),
            1);
  EXPECT_NE(Err().find("Too many levels of symbolic links"), std::string::npos) << Err();
}

// 254 bytes: a name with a prefix and a suffix for a temporary file would
// pass the 255-byte limit.
TEST_F(WaveCli, LongNameIsCreatedAndReplaced) {
  // 254 bytes sits one under the usual 255-byte name limit.
  const std::string name(254, 'n');
  // Exported so the shell expands $NAME, rather than pasting the long name into the command.
  setenv("NAME", name.c_str(), 1);
  for (const char* bin : {"$BIN", "$BIN_NAMED"}) {
    // The first round creates the file; the second replaces the existing one under the same long
    // name.
    for (int round = 0; round < 2; ++round) {  // new, then replaced
      ASSERT_EQ(Shell(std::string("\"") + bin + "\" " + kSmall + " -o \"$OUT/$NAME\" 2>\"$ERR\""),
                0)
          << bin << ": " << Err();
      EXPECT_EQ(OutEntries(), std::vector<std::string>{name});
    }
    // Checked after both rounds, so the replaced file must hold the full image.
    EXPECT_EQ(DiffFromModel(ReadBytes(out_ / name), model::StartRun(1000, 1000, 2, 8000)), "");
  }
}

}  // namespace
}  // namespace clitest
