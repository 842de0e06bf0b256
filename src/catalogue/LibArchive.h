/*
 * One list of libarchive function names is expanded twice: here into a struct of function
 * pointers, and in Load into a dlsym lookup for each name. The headers of libarchive supply only
 * types and constants, so a call goes through the struct, as in Lib().archive_read_new(), and
 * needs no symbol of the library at link time. Lib runs Load once and hands out the same filled
 * struct from then on; if Load throws, the static stays unset and the next call of Lib tries
 * again. A function can be called this way only once its name is in the list.
 */
#pragma once
// libarchive, loaded the first time an archive is read rather than when the program starts: libarchive
// and the libraries it brings (compression, crypto, XML) take longer to load than the sqlite3 shell takes
// to run a query, and most commands never read an archive. Only ArchiveReader.cpp calls it.

#include <archive.h>
#include <archive_entry.h>

namespace libarchive {

// The functions the program calls, under their own names.
#define COFFERVALE_LIBARCHIVE_FUNCTIONS(F)                                                                             \
    F(archive_read_new)                                                                                                \
    F(archive_read_free)                                                                                               \
    F(archive_read_support_filter_gzip)                                                                                \
    F(archive_read_support_filter_bzip2)                                                                               \
    F(archive_read_support_filter_xz)                                                                                  \
    F(archive_read_support_filter_lzma)                                                                                \
    F(archive_read_support_filter_lzip)                                                                                \
    F(archive_read_support_filter_zstd)                                                                                \
    F(archive_read_support_filter_compress)                                                                            \
    F(archive_read_support_format_zip)                                                                                 \
    F(archive_read_support_format_7zip)                                                                                \
    F(archive_read_support_format_rar)                                                                                 \
    F(archive_read_support_format_rar5)                                                                                \
    F(archive_read_support_format_tar)                                                                                 \
    F(archive_read_support_format_iso9660)                                                                             \
    F(archive_read_support_format_cab)                                                                                 \
    F(archive_read_support_format_lha)                                                                                 \
    F(archive_read_support_format_cpio)                                                                                \
    F(archive_read_support_format_ar)                                                                                  \
    F(archive_read_support_format_raw)                                                                                 \
    F(archive_read_set_callback_data)                                                                                  \
    F(archive_read_set_read_callback)                                                                                  \
    F(archive_read_set_seek_callback)                                                                                  \
    F(archive_read_set_skip_callback)                                                                                  \
    F(archive_read_open1)                                                                                              \
    F(archive_read_next_header)                                                                                        \
    F(archive_read_data_block)                                                                                         \
    F(archive_read_has_encrypted_entries)                                                                              \
    F(archive_set_error)                                                                                               \
    F(archive_error_string)                                                                                            \
    F(archive_errno)                                                                                                   \
    F(archive_format)                                                                                                  \
    F(archive_filter_count)                                                                                            \
    F(archive_entry_pathname_utf8)                                                                                     \
    F(archive_entry_pathname)                                                                                          \
    F(archive_entry_mtime_is_set)                                                                                      \
    F(archive_entry_mtime)                                                                                             \
    F(archive_entry_filetype)                                                                                          \
    F(archive_entry_size_is_set)                                                                                       \
    F(archive_entry_size)

// One pointer for each name in the list, null until Load fills it. Load returns the struct only
// after each lookup has succeeded, so code that gets it from Lib need not test a pointer before
// calling it; an Api made in another way holds nulls. A name that the installed library lacks
// makes the whole load throw, even for a caller that would not have used that function, so a name
// added to the list must exist in the libraries the program is to run with.
struct Api {
// The pointer's type is taken from the declaration in archive.h or archive_entry.h, so the
// signature is not written a second time: archive_read_free becomes a member of type int
// (*)(struct archive*) with that same name. The leading :: is needed because the member hides the
// function inside the struct. decltype does not evaluate its operand, so naming the function here
// makes no reference for the linker to resolve.
#define COFFERVALE_LIBARCHIVE_POINTER(name) decltype(&::name) name = nullptr;
    // The list puts nothing between its entries, so the macro passed to it has to end its own
    // declaration, which is why the semicolon is in the macro and not here. The macro is undefined
    // right after, as it serves this one expansion.
    COFFERVALE_LIBARCHIVE_FUNCTIONS(COFFERVALE_LIBARCHIVE_POINTER)
#undef COFFERVALE_LIBARCHIVE_POINTER
};

// The functions, libarchive loaded on the first call (from any thread; it stays loaded). Throws Exception
// with the loader's message when the library or one of its functions cannot be found.
const Api& Lib();

} // namespace libarchive
