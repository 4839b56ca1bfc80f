// The download-all ZIP: what the writer makes opens in unzip, Python's zipfile and 7-Zip with the right
// names, in the plain and the ZIP64 form; an album's ZIP is made, kept, renamed and removed as its
// pictures and its option say, and a file of the user's under its name is left alone.
#include "creation/downloadzip.h"
#include "creation/zipwriter.h"
#include "model/folderrecord.h"
#include "model/safefile.h"
#include "model/textcodec.h"
#include "support/cli_run.h"
#include "support/picturefixtures.h"
#include "support/tree_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pictora;
using pictora::test::CliText;
using pictora::test::CliTextRun;
using pictora::test::Picture;
using pictora::test::ReadBytes;
using pictora::test::Stamp;
using pictora::test::StampOf;
using pictora::test::WriteBytes;

namespace {

// The exit code starts at -1, so a program that could not start, ran out of time or crashed is
// never taken for one that ended with 0.
struct Tool {
    int exitCode = -1;
    QByteArray out;
};

// Waits for the program to end and returns its exit code with all it printed. It asserts nothing
// itself, so each caller decides which codes and texts count as success.
Tool RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // names printed as UTF-8
    p.setProcessEnvironment(env);
    // A Python traceback goes to the error channel; merged here, it lands in the output, from
    // which Check copies it into pythonProblem.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The limit is in milliseconds, so five minutes. The wait also fails when the program could
    // not be started, and both cases give back an exit code of -1 with no output.
    if (!p.waitForFinished(300000)) return {};
    // exitCode() means nothing after a crash, so it is read only when the process ended normally.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// What three readers make of an archive.
struct Verdict {
    bool unzipOk = false;
    bool sevenOk = false;
    QStringList sevenNames;
    QString pythonProblem;    // empty when zipfile read every entry back with a good CRC
    QJsonArray pythonEntries; // [name, size, flag bits, compression, CRC]
};

// Gathers the findings of all the readers without stopping at the first failure, so one run of a
// test shows which of them disagree about the archive.
Verdict Check(const QString& zip) {
    Verdict v;
    // The switches ask for a test of every entry with almost no output, so only the exit code is
    // looked at. unzip ends with 1 for a mere warning, which therefore counts as a failure too.
    const Tool unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-tqq"), zip});
    v.unzipOk = unzip.exitCode == 0;
    const Tool seven = RunTool(QStringLiteral("7z"), {QStringLiteral("t"), zip});
    // Both signs are needed: the exit code and the sentence 7z prints after a full test.
    v.sevenOk = seven.exitCode == 0 && seven.out.contains("Everything is Ok");
    // The technical listing puts each property on a line of its own, so a name with spaces or
    // dashes needs no splitting into columns.
    const Tool list = RunTool(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), zip});
    // The entries follow the line of dashes; the archive's own "Path" comes before it.
    bool entries = false;
    for (const QByteArray& line : list.out.split('\n')) {
        if (line.startsWith("----------")) entries = true;
        // The prefix "Path = " is seven characters long, so "Path = b.jpg" gives "b.jpg". Names
        // keep the order of the listing, which lets a test compare it with the order of adding.
        if (entries && line.startsWith("Path = ")) v.sevenNames << QString::fromUtf8(line.mid(7));
    }
    const Tool python = RunTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "bad = z.testzip()\n"
                        "print(json.dumps({'bad': bad, 'entries': [[i.filename, i.file_size, i.flag_bits, "
                        "i.compress_type, i.CRC] for i in z.infolist()]}))\n"),
         zip});
    const QJsonObject o = QJsonDocument::fromJson(python.out).object();
    // Output that is not the expected JSON parses to an empty object; the text itself, a traceback
    // for example, then becomes the problem shown by the failing test.
    if (python.exitCode != 0 || o.isEmpty())
        v.pythonProblem = QString::fromUtf8(python.out);
    else if (!o.value(QStringLiteral("bad")).isNull())
        v.pythonProblem = QStringLiteral("bad entry ") + o.value(QStringLiteral("bad")).toString();
    // Without an "entries" value this is an empty array, so the loops and size checks of the
    // callers still work on it.
    v.pythonEntries = o.value(QStringLiteral("entries")).toArray();
    return v;
}

// The names come in the order of the archive's central directory. A test that does not care about
// the order sorts them first.
QStringList PythonNames(const Verdict& v) {
    QStringList names;
    for (const QJsonValue& e : v.pythonEntries)
        names << e.toArray().at(0).toString();
    return names;
}

// Reads four bytes, lowest first; at + 3 must lie inside the array. Each byte goes through uint8_t
// before it is widened, because a negative char would otherwise fill the higher bits with ones.
// The bytes 50 4B 03 04 give 0x04034B50.
std::uint32_t Le32(const QByteArray& b, qsizetype at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
// The two-byte counterpart of Le32, with the same need for the unsigned step: the bytes 14 00 give
// 20, and FF FF give 0xFFFF.
std::uint16_t Le16(const QByteArray& b, qsizetype at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// The first argument is the CRC of what came before, with 0 for a fresh start. Long files can so
// be summed piece by piece, which the second half of the test relies on.
TEST(Crc32, KnownValuesAndPiecesAddUp) {
    EXPECT_EQ(Crc32(0, "", 0), 0u);
    EXPECT_EQ(Crc32(0, "a", 1), 0xE8B7BE43u);
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    // The length is odd, so a routine that takes several bytes at a time is left with a remainder
    // to finish singly.
    QByteArray bytes(1021, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    const std::uint32_t whole = Crc32(0, bytes.constData(), std::size_t(bytes.size()));
    // The cuts give pieces just below, at and above eight bytes, and 1020 leaves a single byte for
    // the second call. Every split must come to the same sum as one call over the whole.
    for (const qsizetype cut : {1, 7, 8, 13, 512, 1020})
        EXPECT_EQ(Crc32(Crc32(0, bytes.constData(), std::size_t(cut)), bytes.constData() + cut,
                        std::size_t(bytes.size() - cut)),
                  whole)
            << cut;
}

// The parameter is handed to ZipWriter as its ZIP64 switch, so the same entries and nearly all the
// same checks run for both forms.
class ZipWriterForms : public testing::TestWithParam<bool> {};

// Names in Cyrillic and with accents, an empty file and one larger than the copying buffer, each read
// back whole by every reader, in the plain form and in the ZIP64 form a large archive takes.
TEST_P(ZipWriterForms, EveryReaderOpensItWithTheRightNamesAndBytes) {
    const bool zip64 = GetParam();
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    // This makes 3,145,745 bytes; the odd 17 at the end keep the copy from finishing exactly on
    // the edge of a larger power-of-two block.
    QByteArray bigBytes(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < bigBytes.size(); ++i)
        bigBytes[i] = char((i * 131) >> 3);
    WriteBytes(big, bigBytes);
    WriteBytes(dir.filePath(QStringLiteral("empty")), {});
    const std::vector<std::pair<QString, QByteArray>> inMemory = {
        {QStringLiteral("Рим — Колизей.jpg"), "colosseum"},
        {QStringLiteral("Café été naïve.JPG"), QByteArray(70000, 'x')},
        {QStringLiteral("plain.txt"), "plain"}};

    const QString zipPath = dir.filePath(QStringLiteral("out.zip"));
    {
        // The writer is given the bare descriptor, so the UniqueFd must be declared before it and
        // outlive it. The enclosing block ends both before the readers open the archive.
        UniqueFd fd(::open(QFile::encodeName(zipPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(fd.valid());
        ZipWriter zip(fd.get(), zip64);
        for (const auto& [name, bytes] : inMemory)
            ASSERT_EQ(zip.addBytes(name, bytes, 1700000000), 0);
        // The name in the archive is given apart from the path on disk: big.bin is stored under a
        // Cyrillic name, and the readers must show that one.
        ASSERT_EQ(zip.addFile(QStringLiteral("большой.bin"), big), 0);
        ASSERT_EQ(zip.addFile(QStringLiteral("empty"), dir.filePath(QStringLiteral("empty"))), 0);
        // finish() has to follow the last entry, since a ZIP's directory and end record stand
        // after all the data, and readers start from them.
        ASSERT_EQ(zip.finish(), 0);
    }
    // Listed in the order of adding; both comparisons below are of ordered lists, so an entry out
    // of place fails as well as a wrong name.
    const QStringList names{QStringLiteral("Рим — Колизей.jpg"), QStringLiteral("Café été naïve.JPG"),
                            QStringLiteral("plain.txt"), QStringLiteral("большой.bin"),
                            QStringLiteral("empty")};
    const Verdict v = Check(zipPath);
    EXPECT_TRUE(v.unzipOk);
    EXPECT_TRUE(v.sevenOk);
    EXPECT_EQ(v.pythonProblem, QString());
    EXPECT_EQ(PythonNames(v), names);
    EXPECT_EQ(v.sevenNames, names);
    for (const QJsonValue& e : v.pythonEntries) {
        const QJsonArray entry = e.toArray();
        // Asked of every entry, plain.txt included. A flag value of 0x800 passes this check and
        // the next, as 0x800 & 0x8 is 0.
        EXPECT_TRUE(entry.at(2).toInt() & 0x800) << "UTF-8 flag";
        EXPECT_FALSE(entry.at(2).toInt() & 0x8) << "no data descriptor";
        EXPECT_EQ(entry.at(3).toInt(), 0) << "stored";
    }
    // Index 3 is big.bin, the fourth entry added; its size must come back as the full 3,145,745
    // bytes.
    EXPECT_EQ(v.pythonEntries.at(3).toArray().at(1).toInteger(), bigBytes.size());

    // The first local header carries the CRC and the sizes itself (or their ZIP64 markers).
    const QByteArray z = ReadBytes(zipPath);
    // The first entry starts at offset 0, so the offsets below are those of the local header's
    // fields. If the signature is not there they mean nothing, hence the ASSERT.
    ASSERT_EQ(Le32(z, 0), 0x04034b50u);
    EXPECT_EQ(Le32(z, 14), Crc32(0, "colosseum", 9));
    // "colosseum" has nine bytes, and a stored entry's compressed size equals its length. In the
    // ZIP64 form this field holds only the marker and the true size moves to the extra field.
    EXPECT_EQ(Le32(z, 18), zip64 ? 0xFFFFFFFFu : 9u);
    // The 20 bytes are a two-byte tag, a two-byte length and two eight-byte sizes: 2 + 2 + 8 + 8.
    EXPECT_EQ(Le16(z, 28), zip64 ? 20 : 0); // the ZIP64 extra field's length
    // These signatures open the ZIP64 end record and its locator. The whole archive can be
    // searched for them because neighbouring bytes of big.bin differ by 16 or 17, so its data
    // never has a "P" followed by a "K".
    EXPECT_EQ(z.contains(QByteArray("PK\x06\x06", 4)), zip64);
    EXPECT_EQ(z.contains(QByteArray("PK\x06\x07", 4)), zip64);
}

INSTANTIATE_TEST_SUITE_P(PlainAndZip64, ZipWriterForms, testing::Bool());

// More entries than the plain end record can count: the ZIP64 end records take over.
TEST(ZipWriter, MoreThan65535EntriesTakeTheZip64EndRecords) {
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("many.zip"));
    // One more than 65535, the largest number the plain end record's two-byte count can hold.
    constexpr int Count = 65536;
    {
        UniqueFd fd(::open(QFile::encodeName(zipPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        ASSERT_TRUE(fd.valid());
        // ZIP64 is not asked for here, so the end records checked below must appear without a
        // request from the caller.
        ZipWriter zip(fd.get());
        // Names are padded to five digits, enough for the last index: entry 7 is 00007.txt and
        // holds "7", and the last is 65535.txt.
        for (int i = 0; i < Count; ++i)
            ASSERT_EQ(
                zip.addBytes(QString::number(i).rightJustified(5, QLatin1Char('0')) + QStringLiteral(".txt"),
                             QByteArray::number(i), 1700000000),
                0);
        ASSERT_EQ(zip.finish(), 0);
    }
    const QByteArray z = ReadBytes(zipPath);
    EXPECT_TRUE(z.contains(QByteArray("PK\x06\x06", 4)));
    // An end record without an archive comment is the file's last 22 bytes, and the total count
    // stands 10 bytes into it.
    EXPECT_EQ(Le16(z, z.size() - 22 + 10), 0xFFFF); // the plain record's count says "see ZIP64"
    const Verdict v = Check(zipPath);
    EXPECT_TRUE(v.unzipOk);
    EXPECT_TRUE(v.sevenOk);
    EXPECT_EQ(v.pythonProblem, QString());
    // An ASSERT, because the next line takes the last element and needs the list not to be empty.
    ASSERT_EQ(v.pythonEntries.size(), Count);
    EXPECT_EQ(v.pythonEntries.last().toArray().at(0).toString(), QStringLiteral("65535.txt"));
    EXPECT_EQ(v.sevenNames.size(), Count);
}

TEST(ZipWriter, FilesThatCannotBeStoredSayWhy) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // Nobody opens this pipe for writing, so an ordinary blocking open for reading would hang the
    // test. addFile has to return its own code for such a file instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    UniqueFd fd(::open(QFile::encodeName(dir.filePath(QStringLiteral("x.zip"))).constData(),
                       O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ZipWriter zip(fd.get());
    EXPECT_EQ(zip.addFile(QStringLiteral("gone"), dir.filePath(QStringLiteral("gone"))), ENOENT);
    EXPECT_EQ(zip.addFile(QStringLiteral("pipe"), fifo), FileNotRegular);
    // The flag is set before the call, so even a three-byte file must be given up with ECANCELED
    // rather than finished because it is short.
    const std::atomic<bool> stop{true};
    WriteBytes(dir.filePath(QStringLiteral("a")), "abc");
    EXPECT_EQ(zip.addFile(QStringLiteral("a"), dir.filePath(QStringLiteral("a")), &stop), ECANCELED);
}

// --- An album's ZIP, through pictora-cli as a user runs it ---

// The ZIP link of a first index page, its address decoded; empty when it has none.
QString ZipLink(const QString& page) {
    // Takes the first quoted href that ends in .zip; as the address may not contain a quote, a
    // match cannot run over from one attribute into another.
    static const QRegularExpression link(QStringLiteral("href=\"([^\"]*\\.zip)\""));
    const QByteArray bytes = ReadBytes(page);
    // Pages for today's browsers are UTF-8, the others Windows-1251.
    const QString text =
        bytes.contains("<meta charset=\"utf-8\">") ? QString::fromUtf8(bytes) : DecodeText(bytes);
    const QRegularExpressionMatch m = link.match(text);
    if (!m.hasMatch()) return {};
    QString a = m.captured(1);
    static const QRegularExpression reference(QStringLiteral("&#(\\d+);"));
    // The iterator walks the text as it was when matching began, so changing the address meanwhile
    // does not disturb it. "&#233;" becomes "é"; a repeated reference is replaced everywhere the
    // first time and simply not found later.
    for (auto r = reference.globalMatch(a); r.hasNext();) {
        const auto ref = r.next();
        a.replace(ref.captured(0), QString(QChar(ref.captured(1).toInt())));
    }
    // Percent signs are decoded after the character references, because the page's escaping lies
    // outside the address's own. Going through UTF-8 keeps letters that stand in the address
    // unescaped.
    return QUrl::fromPercentEncoding(a.toUtf8());
}

class AlbumZip : public testing::TestWithParam<bool> {};

// Made with the album, linked from its first page (classic and modern pages alike), left alone while
// the pictures stay the same, made again when one changes, removed when the option goes.
TEST_P(AlbumZip, FollowsThePicturesAndTheOption) {
    QTemporaryDir dir;
    // The name mixes Cyrillic with "é", which Windows-1251 lacks, so the link in a page of that
    // encoding cannot simply hold the name's letters as they are.
    const QString folder = dir.filePath(QStringLiteral("Отпуск Café"));
    Picture(folder + QStringLiteral("/Рим.jpg"), Qt::red);
    Picture(folder + QStringLiteral("/été.jpg"), Qt::green);
    Picture(folder + QStringLiteral("/b.jpg"), Qt::blue);
    QStringList args{QStringLiteral("new"), folder, QStringLiteral("--lang"), QStringLiteral("en")};
    if (GetParam()) args << QStringLiteral("--modern-pages");
    // args itself stays without the option: the last run uses it to show what happens when the
    // option is taken away.
    const QStringList withZip = args + QStringList{QStringLiteral("--download-zip")};
    const QString zip = folder + QStringLiteral("/Отпуск Café.zip");
    const QString index = folder + QStringLiteral("/index.htm");

    CliTextRun r = CliText(withZip);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ZipLink(index), QStringLiteral("Отпуск Café.zip"));
    const Verdict v = Check(zip);
    EXPECT_TRUE(v.unzipOk);
    EXPECT_TRUE(v.sevenOk);
    EXPECT_EQ(v.pythonProblem, QString());
    QStringList names = PythonNames(v);
    // The order inside the archive is not tested here. Sorting goes by character code, which puts
    // "b" first, then "é", then the Cyrillic name.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("b.jpg"), QStringLiteral("été.jpg"), QStringLiteral("Рим.jpg")}));
    // The folder's record must list the ZIP under its own kind; the same list has to be empty
    // after the last run.
    EXPECT_EQ(FolderRecord::Read(folder).names(QLatin1String(DownloadZipKind)).size(), 1);
    // No picture page or index page beyond the first links to it.
    for (const QString& page : QDir(folder).entryList({QStringLiteral("*.htm")})) {
        if (page != QLatin1String("index.htm")) {
            EXPECT_EQ(ZipLink(folder + QLatin1Char('/') + page), QString()) << page.toStdString();
        }
    }

    const Stamp made = StampOf(zip);
    r = CliText(withZip);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(StampOf(zip), made) << "the same pictures: the ZIP is not written again";

    // The name stays and only the picture's contents change, so comparing the list of names would
    // not be enough to notice it.
    Picture(folder + QStringLiteral("/b.jpg"), Qt::yellow);
    r = CliText(withZip);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(StampOf(zip) == made);
    const Verdict again = Check(zip);
    EXPECT_EQ(again.pythonProblem, QString());
    for (const QJsonValue& e : again.pythonEntries) {
        if (e.toArray().at(0).toString() == QLatin1String("b.jpg")) {
            // Entries are stored as they are, so the size in the archive must match the new file
            // on disk.
            EXPECT_EQ(e.toArray().at(1).toInteger(), QFileInfo(folder + QStringLiteral("/b.jpg")).size());
        }
    }

    // The file, its link and its line in the record have to go together; the checks below look at
    // each of the three.
    r = CliText(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_EQ(ZipLink(index), QString());
    EXPECT_TRUE(FolderRecord::Read(folder).names(QLatin1String(DownloadZipKind)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ClassicAndModernPages, AlbumZip, testing::Bool());

TEST(AlbumZipOwnership, AFileOfTheUsersUnderItsNameIsLeftAloneAndSaid) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Trip"));
    Picture(folder + QStringLiteral("/a.jpg"), Qt::red);
    WriteBytes(folder + QStringLiteral("/Trip.zip"), "mine");
    // The run still ends with 0: the album is made without its ZIP, and the reason is given on the
    // error output.
    const CliTextRun r = CliText({QStringLiteral("new"), folder, QStringLiteral("--lang"),
                                  QStringLiteral("en"), QStringLiteral("--download-zip")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/Trip.zip")), QByteArray("mine"));
    EXPECT_TRUE(r.err.contains(QLatin1String("was not written by Pictora"))) << r.err.toStdString();
    // A link here would offer visitors a file that is not the album's.
    EXPECT_EQ(ZipLink(folder + QStringLiteral("/index.htm")), QString());
}

// In a tree each album has its own; a renamed folder keeps its ZIP under the new name, not read again,
// and its parent's covers link the new name.
TEST(AlbumZipInTree, ARenamedFolderKeepsItsZipUnderTheNewName) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Photos"));
    Picture(root + QStringLiteral("/a.jpg"), Qt::red);
    Picture(root + QStringLiteral("/Rome/r1.jpg"), Qt::green);
    Picture(root + QStringLiteral("/Rome/r2.jpg"), Qt::blue);
    const QStringList args{QStringLiteral("tree"), root, QStringLiteral("--lang"), QStringLiteral("en"),
                           QStringLiteral("--download-zip")};
    CliTextRun r = CliText(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(ZipLink(root + QStringLiteral("/index.htm")), QStringLiteral("Photos.zip"));
    EXPECT_EQ(ZipLink(root + QStringLiteral("/Rome/index.htm")), QStringLiteral("Rome.zip"));
    // The root's archive holds only the pictures lying directly in the root; those of Rome are in
    // Rome.zip alone.
    EXPECT_EQ(PythonNames(Check(root + QStringLiteral("/Photos.zip"))), QStringList{QStringLiteral("a.jpg")});
    const Stamp rome = StampOf(root + QStringLiteral("/Rome/Rome.zip"));

    r = CliText(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(StampOf(root + QStringLiteral("/Rome/Rome.zip")), rome);

    // Only the folder is renamed, so Roma still contains Rome.zip and the pages made under the old
    // name when the next run starts.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Rome"), QStringLiteral("Roma")));
    r = CliText(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Roma/Rome.zip")));
    // Only the inode is compared: renaming a file keeps it, while other details such as the
    // status-change time may move. A newly written archive would show another inode.
    EXPECT_EQ(StampOf(root + QStringLiteral("/Roma/Roma.zip")).inode, rome.inode)
        << "renamed, not made again";
    EXPECT_EQ(ZipLink(root + QStringLiteral("/Roma/index.htm")), QStringLiteral("Roma.zip"));
    QStringList names = PythonNames(Check(root + QStringLiteral("/Roma/Roma.zip")));
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("r1.jpg"), QStringLiteral("r2.jpg")}));
}

} // namespace
