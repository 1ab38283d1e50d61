/*
 * Runs the igoconv program in temporary directories and checks how it takes its command line: the
 * exit status, the texts on both streams and the files left behind. MakeDatabase fills a database
 * through mode e itself, so the tests that call it also rest on a working import. Where nothing
 * may change, a test takes the directory's entries, the database's bytes or both before the run
 * and compares them afterwards. Relative names count from the directory handed to RunIgoconv,
 * where the default igo.db, igo.kml and igo.gpx lie too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::DirectoryEntries;
using testsupport::RawDb;
using testsupport::ReadBytes;
using testsupport::ReadFile;
using testsupport::RunIgoconv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Two groups with three POIs in all; the counts expected below (3 rows, 3 POIs and 2 groups
// deleted) depend on this. The texts include a non-ASCII letter, an escaped ampersand and a POI
// without a description, and two of the positions are the opposite corners of the coordinate
// range.
constexpr const char* kFavourites =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>Favourites</name>\n"
    "<Folder><name>Food</name>\n"
    "<Placemark><name>Café &amp; Bar</name><description>open late</description>"
    "<Point><coordinates>19.5,47.25,0</coordinates></Point></Placemark>\n"
    "<Placemark><name>Bakery</name>"
    "<Point><coordinates>-180,-90</coordinates></Point></Placemark>\n"
    "</Folder>\n"
    "<Folder><name>Fuel</name>\n"
    "<Placemark><name>Station</name><description>24 h</description>"
    "<Point><coordinates>180,90</coordinates></Point></Placemark>\n"
    "</Folder></Document></kml>\n";

// An igo.db holding the POIs of kFavourites, stored by mode e.
void MakeDatabase(const TempDir& dir, const std::string& name = "igo.db") {
  {
    // The block ends this RawDb before igoconv is run on the same file.
    RawDb raw(dir.File(name));
    raw.CreateTable("WPOIGLOUP_V1");
    raw.CreateTable("WPOILABEL_V1");
    raw.CreateTable("TRACKS_V1");
  }
  WriteFile(dir.File("favourites.kml"), kFavourites);
  const auto result = RunIgoconv({"e", "favourites.kml", "--db", name}, dir.path().string());
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  // The document goes again so that only the database is left: ImportReadsTheNamedFileOrNothing
  // needs favourites.kml to be missing at its first run.
  std::filesystem::remove(dir.path() / "favourites.kml");
}

// The rows of both POI tables in one list, groups first, so that a test can compare the contents
// before and after a run with a single ==.
std::vector<std::string> PoiRows(const std::string& database) {
  RawDb raw(database);
  std::vector<std::string> rows = raw.Dump("WPOIGLOUP_V1");
  for (std::string& row : raw.Dump("WPOILABEL_V1")) rows.push_back(std::move(row));
  return rows;
}

TEST(CommandLineTest, HelpAndVersionNeedNoDatabase) {
  // Help wins over whatever else the line says: x.db and pois.kml do not exist, and x is no mode,
  // yet each of these runs must succeed.
  const std::vector<std::vector<std::string>> helps = {
      {"--help"}, {"d", "--help"}, {"e", "pois.kml", "--db", "x.db", "--help"}, {"x", "--help"}};
  for (const auto& args : helps) {
    TempDir dir;
    const auto result = RunIgoconv(args, dir.path().string());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(
        result.out.starts_with("Usage: igoconv MODE [FILE] [--db DATABASE] [--add] [--dry-run]\n"))
        << result.out;
    for (const char* part : {"--db DATABASE", "--add", "-n, --dry-run", "--version", ".kmz", ".gpx",
                             "Exit status", "Examples"})
      EXPECT_NE(result.out.find(part), std::string::npos) << part;
    EXPECT_EQ(result.err, "");
    // The directory started out empty, so any entry here would be a file the run made, such as a
    // new x.db.
    EXPECT_TRUE(DirectoryEntries(dir.path()).empty());
  }
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"t", "--version"}}) {
    TempDir dir;
    const auto result = RunIgoconv(args, dir.path().string());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, std::string("igoconv ") + IGOCONV_EXPECTED_VERSION + "\n");
    EXPECT_EQ(result.err, "");
  }
}

// A wrong command line says what is wrong in one line and touches nothing,
// the database included.
TEST(CommandLineTest, WrongArgumentsFailInOneLineAndTouchNothing) {
  // Some cases sit close to a valid line: "kml" is a bare name without an extension, "--db=" gives
  // an empty name where "--db" gives none, and a repeated --db is refused even when both name the
  // same file. A second FILE is noticed also when --db and its value stand between the two.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"d", "--frob"}, "igoconv: unknown option --frob (igoconv --help lists the options)\n"},
      {{"e", "-x", "pois.kml"}, "igoconv: unknown option -x (igoconv --help lists the options)\n"},
      {{"d", "a.kml", "b.kml"},
       "igoconv: a second FILE, b.kml, after a.kml: one file per run (igoconv --help)\n"},
      {{"e", "a.kml", "--db", "igo.db", "b.kml"},
       "igoconv: a second FILE, b.kml, after a.kml: one file per run (igoconv --help)\n"},
      {{"t", "pois.kml"}, "igoconv: pois.kml: mode t writes .gpx files only\n"},
      {{"t", "tracks.kmz"}, "igoconv: tracks.kmz: mode t writes .gpx files only\n"},
      {{"d", "pois.txt"},
       "igoconv: pois.txt: mode d writes .kml, .kmz or .gpx files (the extension chooses the "
       "format)\n"},
      {{"d", "kml"},
       "igoconv: kml: mode d writes .kml, .kmz or .gpx files (the extension chooses the "
       "format)\n"},
      {{"d", "--db"}, "igoconv: --db needs a DATABASE\n"},
      {{"d", "--db="}, "igoconv: --db needs a DATABASE, not an empty name\n"},
      {{"d", "--db", "igo.db", "--db=igo.db"}, "igoconv: --db given twice\n"},
      {{"e", ""}, "igoconv: an empty FILE name\n"},
  };
  for (const auto& test : cases) {
    TempDir dir;
    MakeDatabase(dir);
    // With a usable igo.db and both default outputs in place, a run that went on in spite of its
    // arguments could do real work, and an export would then overwrite one of these texts.
    WriteFile(dir.File("igo.kml"), "previous kml");
    WriteFile(dir.File("igo.gpx"), "previous gpx");
    const auto database = ReadBytes(dir.File("igo.db"));
    const auto before = DirectoryEntries(dir.path());
    const auto result = RunIgoconv(test.args, dir.path().string());
    EXPECT_EQ(result.exitStatus, 1) << test.message;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, test.message);
    EXPECT_EQ(DirectoryEntries(dir.path()), before) << test.message;
    EXPECT_EQ(ReadBytes(dir.File("igo.db")), database);
    EXPECT_EQ(ReadFile(dir.File("igo.kml")), "previous kml");
    EXPECT_EQ(ReadFile(dir.File("igo.gpx")), "previous gpx");
  }
}

// FILE and --db name the files, in either order; the default files stay
// untouched, and the extension chooses the format in any case.
TEST(CommandLineTest, FileAndDatabaseAreTheNamedOnes) {
  TempDir dir;
  MakeDatabase(dir);
  // Exports under the default names give the reference bytes; the runs below read a copy of the
  // same database and must produce exactly these, whatever names they are given.
  ASSERT_EQ(RunIgoconv({"d"}, dir.path().string()).exitStatus, 0);
  ASSERT_EQ(RunIgoconv({"t"}, dir.path().string()).exitStatus, 0);
  const std::string kml = ReadBytes(dir.File("igo.kml"));
  const std::string gpx = ReadBytes(dir.File("igo.gpx"));

  // Here the database exists only as card/navi.db. A run that ignored --db would find no igo.db
  // and fail, and one that ignored FILE would overwrite igo.kml.
  TempDir other;
  std::filesystem::create_directory(other.path() / "card");
  std::filesystem::copy_file(dir.File("igo.db"), other.path() / "card" / "navi.db");
  WriteFile(other.File("igo.kml"), "previous kml");
  const std::string database = (std::filesystem::path("card") / "navi.db").string();
  // The same export in three spellings: FILE before the option, FILE after it, and the long mode
  // word with --db= joined to its value and "--" ahead of FILE.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"d", "pois.KML", "--db", database},
        {"d", "--db", database, "pois.KML"},
        {"decode", "--db=" + database, "--", "pois.KML"}}) {
    const auto result = RunIgoconv(args, other.path().string());
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadBytes(other.File("pois.KML")), kml);
    // Removed so that the next spelling has to write the file itself and cannot pass on the output
    // of the one before.
    std::filesystem::remove(other.path() / "pois.KML");
  }
  const auto result = RunIgoconv({"t", "--db", database, "trips.Gpx"}, other.path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(ReadBytes(other.File("trips.Gpx")), gpx);
  EXPECT_EQ(ReadFile(other.File("igo.kml")), "previous kml");
  EXPECT_FALSE(std::filesystem::exists(other.path() / "igo.db"));
  EXPECT_FALSE(std::filesystem::exists(other.path() / "igo.gpx"));
}

// `igoconv e favourites.kml` imports favourites.kml, not igo.kml; a FILE that
// is missing fails before anything is touched, naming that file.
TEST(CommandLineTest, ImportReadsTheNamedFileOrNothing) {
  TempDir dir;
  MakeDatabase(dir);
  // This igo.kml can be imported and holds another group, Other, with one POI. Falling back to it
  // when favourites.kml is missing would therefore show in the rows compared below.
  WriteFile(dir.File("igo.kml"),
            "<kml><Folder><name>x</name><Folder><name>Other</name><Placemark><name>P</name>"
            "<Point><coordinates>1,2</coordinates></Point></Placemark></Folder></Folder></kml>");
  const auto rows = PoiRows(dir.File("igo.db"));
  const auto database = ReadBytes(dir.File("igo.db"));
  const auto before = DirectoryEntries(dir.path());
  auto result = RunIgoconv({"e", "favourites.kml"}, dir.path().string());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "Unable to open favourites.kml");
  EXPECT_EQ(result.err, "igoconv: cannot open favourites.kml: No such file or directory\n");
  EXPECT_EQ(DirectoryEntries(dir.path()), before);
  EXPECT_EQ(PoiRows(dir.File("igo.db")), rows);
  // Stricter than comparing rows: a write that left the POI rows equal but altered the file would
  // still be found here.
  EXPECT_EQ(ReadBytes(dir.File("igo.db")), database);

  // The same command now finds its file while igo.kml still lies beside it; the progress lines
  // must name Food and Fuel, not Other.
  WriteFile(dir.File("favourites.kml"), kFavourites);
  result = RunIgoconv({"e", "favourites.kml"}, dir.path().string());
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "encoding Food...\nencoding Fuel...\n");
  // The database already held these three POIs from MakeDatabase. Importing them again without
  // --add must leave three rows, not six.
  EXPECT_EQ(RawDb(dir.File("igo.db")).Dump("WPOILABEL_V1").size(), 3u);
}

// Messages name the file actually read: an archive named on the command
// line, or igo.kmz read in place of a missing igo.kml.
TEST(CommandLineTest, MessagesNameTheFileRead) {
  TempDir dir;
  MakeDatabase(dir);
  ASSERT_EQ(RunIgoconv({"d", "pois.kmz"}, dir.path().string()).exitStatus, 0);
  const std::string kmz = ReadBytes(dir.File("pois.kmz"));
  // A readable igo.kmz lies beside the named files, so a case that fell back to the default
  // document would import three POIs and miss its expected message.
  WriteFile(dir.File("igo.kmz"), kmz);
  WriteFile(dir.File("empty.kml"), "<kml><Document><name>n</name></Document></kml>");
  // The closing tag that does not match stands at the start of the third line, hence 3:1 in the
  // message expected below.
  WriteFile(dir.File("broken.kml"), "<kml>\n<Document>\n</kml>");
  // The cases share one database and their order matters: the first needs the three POIs and two
  // groups still stored in order to report them deleted. The other two fail, so they do not mind
  // finding it emptied.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"e", "empty.kml"},
       0,
       "igoconv: warning: empty.kml holds no placemark; every POI it could show is deleted\n"
       "igoconv: igo.db: POIs: 0 kept, 0 changed, 0 added, 3 deleted; groups: 0 kept, 0 added, 2 "
       "deleted\n"},
      {{"e", "broken.kml"}, 1, "igoconv: broken.kml:3:1: Node close tag mismatch\n"},
      {{"e", "missing.kmz"}, 1, "igoconv: cannot open missing.kmz: No such file or directory\n"},
  };
  for (const auto& test : cases) {
    const auto result = RunIgoconv(test.args, dir.path().string());
    EXPECT_EQ(result.exitStatus, test.status) << test.message;
    EXPECT_EQ(result.err, test.message);
  }
  // igo.kmz, read because there is no igo.kml, is named as igo.kmz.
  WriteFile(dir.File("igo.kmz"), "PK\x03\x04 not really an archive");
  // The text just written starts with the signature of a zip entry but has no archive behind it.
  // The run gets no FILE, and this test never makes an igo.kml.
  const auto result = RunIgoconv({"e"}, dir.path().string());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.err.starts_with("igoconv: igo.kmz: a damaged zip archive")) << result.err;
}

// The database must exist under any name, as igo.db must; a name SQLite
// would take for a database of its own is no exception.
TEST(CommandLineTest, NamedDatabaseMustExist) {
  // SQLite takes ":memory:" for a database in memory and can read "file:" as the start of a URI,
  // so opening these names without a check first might succeed. Each of the nine pairs of name and
  // mode gets its own directory.
  for (const char* name : {"none.db", ":memory:", "file:none.db"}) {
    for (const char* mode : {"d", "e", "t"}) {
      TempDir dir;
      // With a document in place mode e has no other reason to fail, so the message can only be
      // about the database.
      WriteFile(dir.File("igo.kml"), kFavourites);
      const auto before = DirectoryEntries(dir.path());
      const auto result = RunIgoconv({mode, "--db", name}, dir.path().string());
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, std::string("igoconv: ") + name + ": no such file\n");
      EXPECT_EQ(DirectoryEntries(dir.path()), before) << name << " " << mode;
    }
  }
}

// An export never puts its file in the place of the database it reads.
TEST(CommandLineTest, ExportDoesNotReplaceItsDatabase) {
  TempDir dir;
  // The database itself bears a .kml name, so FILE passes the check of its extension and the run
  // gets as far as comparing it with the database.
  MakeDatabase(dir, "pois.kml");
  const std::string database = ReadBytes(dir.File("pois.kml"));
  // "./pois.kml" names the same file in other letters, so comparing the two names as text would
  // miss it. The message repeats FILE as it was typed, which is why args[1] goes into the expected
  // text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"d", "pois.kml", "--db", "pois.kml"},
        {"d", "./pois.kml", "--db", "pois.kml"}}) {
    const auto result = RunIgoconv(args, dir.path().string());
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "igoconv: " + args[1] + " is the database itself; it is left as it was\n");
    EXPECT_EQ(ReadBytes(dir.File("pois.kml")), database);
  }
}

}  // namespace
