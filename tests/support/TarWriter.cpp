/*
 * Builds tar archives in memory and compresses them with gzip. Entries are gathered in call order
 * and nothing is encoded until tar() walks them, giving each a 512-byte header followed by its
 * content, padded to whole blocks. Two blocks of zeros close the archive.
 */
#include "support/TarWriter.h"

#include <cstdio>
#include <cstring>

#include <gio/gio.h>

namespace orvo::test {

namespace {

// Writes value as width - 1 zero-padded octal digits and leaves the field's last byte as the NUL
// the block was filled with: mode 0755 in a field of 8 becomes "0000755". The value has to fit in
// those digits.
void putOctal(std::string& block, std::size_t at, std::size_t width, unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), value);
    std::memcpy(block.data() + at, text, width - 1);
}

std::string header(const TarWriter::Entry& entry, char type, const std::string& name, std::size_t size) {
    std::string block(512, '\0');
    std::memcpy(block.data(), name.data(), std::min<std::size_t>(name.size(), 100));
    putOctal(block, 100, 8, entry.mode);
    putOctal(block, 108, 8, 0);
    putOctal(block, 116, 8, 0);
    putOctal(block, 124, 12, size);
    putOctal(block, 136, 12, 0);
    block[156] = type;
    std::memcpy(block.data() + 157, entry.link.data(), std::min<std::size_t>(entry.link.size(), 100));
    std::memcpy(block.data() + 257, "ustar", 6);
    std::memcpy(block.data() + 263, "00", 2);
    // The checksum counts its own field as eight spaces, so this must come after the other fields
    // are set and before the sum.
    std::memset(block.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : block)
        sum += c;
    char text[8];
    std::snprintf(text, sizeof text, "%06o", sum);
    std::memcpy(block.data() + 148, text, 7);
    return block;
}

void pad(std::string& out) {
    // The outer remainder keeps a full block from gaining another: 515 bytes get 509 zeros, 1024
    // get none.
    out.append((512 - out.size() % 512) % 512, '\0');
}

}  // namespace

TarWriter& TarWriter::file(std::string name, std::string content, unsigned mode) {
    return add({std::move(name), '0', mode, std::move(content), {}});
}

TarWriter& TarWriter::folder(std::string name, unsigned mode) {
    return add({std::move(name), '5', mode, {}, {}});
}

TarWriter& TarWriter::symlink(std::string name, std::string target) {
    return add({std::move(name), '2', 0777, {}, std::move(target)});
}

TarWriter& TarWriter::add(Entry entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

std::string TarWriter::tar() const {
    std::string out;
    for (const auto& entry : entries_) {
        // Long names go first as a GNU long-name record.
        if (entry.name.size() > 99) {
            // The record's content is the full name with its NUL; the entry's own header, which
            // follows, still carries the first 100 bytes.
            std::string data = entry.name + '\0';
            out += header(entry, 'L', "././@LongLink", data.size());
            out += data;
            pad(out);
        }
        out += header(entry, entry.type, entry.name, entry.content.size());
        out += entry.content;
        pad(out);
    }
    out.append(1024, '\0');
    return out;
}

std::string TarWriter::gzip() const {
    return gzip(tar());
}

std::string TarWriter::gzip(const std::string& bytes) {
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1);
    GOutputStream* memory = g_memory_output_stream_new_resizable();
    GOutputStream* converter = g_converter_output_stream_new(memory, G_CONVERTER(compressor));
    g_output_stream_write_all(converter, bytes.data(), bytes.size(), nullptr, nullptr, nullptr);
    // Closing makes the compressor write out what it still holds and the gzip trailer, so it has
    // to come before the buffer is read.
    g_output_stream_close(converter, nullptr, nullptr);
    auto* stream = G_MEMORY_OUTPUT_STREAM(memory);
    std::string out(static_cast<const char*>(g_memory_output_stream_get_data(stream)),
                    g_memory_output_stream_get_data_size(stream));
    g_object_unref(converter);
    g_object_unref(memory);
    g_object_unref(compressor);
    return out;
}

TarWriter TarWriter::release(const std::string& top, const std::string& script) {
    TarWriter writer;
    writer.folder(top + "/")
        .file(top + "/orvo-release", "release\n")
        .folder(top + "/bin/")
        .file(top + "/bin/orvo", "#!/bin/sh\n" + script, 0755);
    return writer;
}

}  // namespace orvo::test
