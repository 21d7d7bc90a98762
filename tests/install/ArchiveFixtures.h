/*
 * Writes small ZIP and gzip-compressed tar archives byte by byte from ArchiveEntry lists. writeZip
 * fills two streams in step: the local headers with their data, and the central directory records
 * that point back at them. It then joins the two and closes with an end record that gives the
 * directory's size and start, and crc32Of supplies each checksum. writeTarGz writes one 512-byte
 * ustar header per entry, pads the data to whole blocks and compresses the finished tar.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Small archives written entry by entry, so a test can hold exactly the entries a
// packer would refuse to make: names that climb out, absolute names, links.
namespace t0rv4::test
{
struct ArchiveEntry
{
    juce::String name;
    juce::String content; // for a link: its target
    char type = '0'; // tar type: '0' file, '5' folder, '1' hard link, '2' symbolic link, '6' pipe
};

inline juce::uint32 crc32Of (const void* data, size_t size)
{
    juce::uint32 crc = 0xffffffff;
    for (size_t i = 0; i < size; ++i)
    {
        // Bitwise reflected CRC-32, as ZIP uses: 0u - (crc & 1u) is all ones only when the low bit
        // is set, so the polynomial is XORed in only then.
        crc ^= static_cast<const juce::uint8*> (data)[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

/** A ZIP with stored entries; a '2' entry is marked as a symbolic link. */
inline void writeZip (const juce::File& file, const std::vector<ArchiveEntry>& entries)
{
    juce::MemoryOutputStream body, directory;
    for (auto& entry : entries)
    {
        const auto name = entry.name.toStdString ();
        const auto data = entry.content.toStdString ();
        const auto crc = crc32Of (data.data (), data.size ());
        const auto offset = (int) body.getPosition ();
        // In a ZIP only '2' and '5' get their own Unix type. Every other type, hard links and
        // pipes included, is written as a regular file that holds its content.
        const auto mode = entry.type == '2' ? 0120777 : entry.type == '5' ? 040755 : 0100644;

        body.writeInt (0x04034b50);
        body.writeShort (20);
        body.writeShort (0);
        body.writeShort (0); // stored
        body.writeInt (0); // time and date
        body.writeInt ((int) crc);
        body.writeInt ((int) data.size ());
        body.writeInt ((int) data.size ());
        body.writeShort ((short) name.size ());
        body.writeShort (0);
        body.write (name.data (), name.size ());
        body.write (data.data (), data.size ());

        directory.writeInt (0x02014b50);
        directory.writeShort ((3 << 8) | 20); // made on Unix
        directory.writeShort (20);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeInt (0);
        directory.writeInt ((int) crc);
        directory.writeInt ((int) data.size ());
        directory.writeInt ((int) data.size ());
        directory.writeShort ((short) name.size ());
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeShort (0);
        // The Unix mode goes in the upper 16 bits of the external attributes. The version-made-by
        // byte that names Unix is what makes readers take it as a mode.
        directory.writeInt (mode << 16);
        directory.writeInt (offset);
        directory.write (name.data (), name.size ());
    }

    juce::MemoryOutputStream zip;
    zip << body.getMemoryBlock ();
    const auto directoryStart = (int) zip.getPosition ();
    zip << directory.getMemoryBlock ();
    zip.writeInt (0x06054b50);
    zip.writeShort (0);
    zip.writeShort (0);
    zip.writeShort ((short) entries.size ());
    zip.writeShort ((short) entries.size ());
    zip.writeInt ((int) directory.getDataSize ());
    zip.writeInt (directoryStart);
    zip.writeShort (0);

    file.getParentDirectory ().createDirectory ();
    file.replaceWithData (zip.getData (), zip.getDataSize ());
}

// Digits are prepended from the lowest one. The do-while gives "0" for 0, and 8 gives "10".
inline juce::String octal (juce::int64 value)
{
    juce::String digits;
    do
    {
        digits = juce::String ((int) (value % 8)) + digits;
        value /= 8;
    } while (value > 0);
    return digits;
}

/** A gzip-compressed ustar archive. */
inline void writeTarGz (const juce::File& file, const std::vector<ArchiveEntry>& entries)
{
    juce::MemoryOutputStream tar;
    for (auto& entry : entries)
    {
        const auto data = entry.content.toStdString ();
        const auto isFile = entry.type == '0';
        char header[512] = {};
        auto put = [&header] (int at, int length, const juce::String& text)
        { std::memcpy (header + at, text.toRawUTF8 (), (size_t) juce::jmin (length, (int) text.getNumBytesAsUTF8 ())); };
        // put copies at most the field's length and writes no terminator, so a 100-byte name fills
        // its field with no NUL. The zeroed header supplies every other end.
        put (0, 100, entry.name);
        put (100, 8, entry.type == '5' ? "0000755" : "0000644");
        put (108, 8, "0000000");
        put (116, 8, "0000000");
        // Only regular files carry a size. For example, 5 bytes becomes "5", padded to
        // "00000000005".
        put (124, 12, octal ((juce::int64) (isFile ? data.size () : 0)).paddedLeft ('0', 11));
        put (136, 12, "14000000000");
        header[156] = entry.type;
        if (!isFile && entry.type != '5')
            put (157, 100, entry.content);
        put (257, 6, "ustar");
        put (263, 2, "00");
        // The checksum is summed while its own field holds eight spaces. It is then written as six
        // octal digits and a NUL, and the space stays in the field's last byte.
        std::memset (header + 148, ' ', 8);
        unsigned sum = 0;
        for (auto byte : header)
            sum += (unsigned char) byte;
        put (148, 8, octal ((juce::int64) sum).paddedLeft ('0', 6));
        header[154] = 0;

        tar.write (header, 512);
        if (isFile)
        {
            tar.write (data.data (), data.size ());
            // Pads the data to a whole 512-byte block: 5 bytes get 507 zeros, and 512 bytes get
            // none.
            tar.writeRepeatedByte (0, (512 - data.size () % 512) % 512);
        }
    }
    tar.writeRepeatedByte (0, 1024);

    file.getParentDirectory ().createDirectory ();
    // juce::FileOutputStream writes after any existing content, so an old file is deleted first.
    file.deleteFile ();
    juce::FileOutputStream out (file);
    // gzip is destroyed before out at the end of the scope, so the compressed stream is finished
    // before the file closes.
    juce::GZIPCompressorOutputStream gzip (out, 6, juce::GZIPCompressorOutputStream::windowBitsGZIP);
    gzip.write (tar.getData (), tar.getDataSize ());
}
} // namespace t0rv4::test
