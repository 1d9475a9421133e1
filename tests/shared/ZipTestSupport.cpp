/*
 * Builds ZIP archives in memory field by field, sound or damaged on purpose, and passes them to
 * disk or to an outside program. BuildZip grows two strings in step, the local headers with their
 * data and the central directory, then joins them behind the prefix and closes with the end
 * record. Header values default to the real ones, so one override damages one field and leaves the
 * others right.
 */
#include "tests/shared/ZipTestSupport.h"

#include "platform/base/ByteOrder.h"

#include <QProcess>
#include <QStringList>

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace ziptest {

namespace {

void Put16(std::string& s, uint32_t v)
{
    char le[2];
    plat::PutLe16(le, uint16_t(v));
    s.append(le, 2);
}

// Low byte first, as ZIP stores its fields: 0x04034b50 goes out as 50 4B 03 04, the letters PK and
// then 3 and 4.
void Put32(std::string& s, uint32_t v)
{
    char le[4];
    plat::PutLe32(le, v);
    s.append(le, 4);
}

} // namespace

std::string RawDeflate(const std::string& data)
{
    z_stream z{};
    // Negative window bits give a bare deflate stream without zlib header or checksum, the form a
    // ZIP entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream; a buffer of that size lets the single Z_FINISH
    // call write everything.
    std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t Crc32(const std::string& data)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

std::string BuildZip(const std::vector<Entry>& entries, const ArchiveOptions& options)
{
    std::string body;
    std::string central;
    for (const Entry& e : entries) {
        std::string payload = e.deflate ? RawDeflate(e.data) : e.data;
        const uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
        // The checksum covers the unpacked data, even when the payload is deflated.
        const uint32_t crc = e.crc.value_or(Crc32(e.data));
        const uint32_t csize = e.compressedSize.value_or(uint32_t(payload.size()));
        const uint32_t usize = e.uncompressedSize.value_or(uint32_t(e.data.size()));
        // The cut comes after csize is taken, so with 100 stored bytes and keepData 40 the headers
        // still say 100 while 40 bytes follow.
        if (e.keepData)
            payload.resize(*e.keepData);
        const bool descriptor = e.flags & 0x0008;
        // Counted from the start of body: behind a 10-byte prefix the first entry sits at file
        // position 10 while its offset stays 0.
        const uint32_t offset = uint32_t(body.size());

        Put32(body, 0x04034b50);
        Put16(body, 20);
        Put16(body, e.flags);
        Put16(body, method);
        Put32(body, e.dosDateTime);
        // With flag bit 3 set the local header carries zeros and the values follow in the
        // descriptor after the data.
        Put32(body, descriptor ? 0 : crc);
        Put32(body, descriptor ? 0 : csize);
        Put32(body, descriptor ? 0 : usize);
        // Only this length field changes; the name bytes and the central length stay true.
        Put16(body, e.localNameLength.value_or(uint16_t(e.name.size())));
        Put16(body, 0);
        body += e.name;
        body += payload;
        if (descriptor) {
            Put32(body, 0x08074b50);
            Put32(body, crc);
            Put32(body, csize);
            Put32(body, usize);
        }

        Put32(central, 0x02014b50);
        Put16(central, e.versionMadeBy);
        Put16(central, 20);
        Put16(central, e.flags);
        Put16(central, method);
        Put32(central, e.dosDateTime);
        Put32(central, crc);
        Put32(central, csize);
        Put32(central, usize);
        Put16(central, uint16_t(e.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, e.externalAttributes);
        Put32(central, offset);
        central += e.name;
    }
    std::string out = options.prefix + body + central;
    Put32(out, 0x06054b50);
    Put16(out, options.disk.value_or(0));
    Put16(out, options.disk.value_or(0));
    Put16(out, uint16_t(entries.size()));
    Put16(out, options.entriesTotal.value_or(uint16_t(entries.size())));
    Put32(out, uint32_t(central.size()));
    Put32(out, options.centralOffset.value_or(uint32_t(body.size())));
    Put16(out, uint16_t(options.comment.size()));
    out += options.comment;
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
        const std::string& stdinData, std::string* out)
{
    QStringList list;
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(cwd.string()));
    p.start(QString::fromStdString(program), list);
    if (!p.waitForStarted(30000))
        return -1;
    p.write(stdinData.data(), qint64(stdinData.size()));
    p.closeWriteChannel();
    // A program still running after 60 seconds is killed and waited for, and *out stays as it was.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput().toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool UnzipTestAgrees(const std::filesystem::path& archive)
{
    // Only exit code 0 passes, so a missing unzip or a mere warning counts as disagreement too.
    return RunProgram("unzip", {"-tqq", archive.string()}, archive.parent_path()) == 0;
}

} // namespace ziptest
