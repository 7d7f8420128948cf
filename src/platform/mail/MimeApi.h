/*
 * Lets the mail code call GMime by its usual names although the library is loaded only on first
 * use. One list of names yields a struct of typed pointers, the loader fills them, and a macro for
 * each name sends an ordinary call through the table that mimeApi() returns. Code that uses it
 * looks at failure, or calls RequireMime(), before its first GMime call. The loader defines
 * VEDARII_MIME_LOADER ahead of the include, which leaves the redirecting macros out so that it can
 * name the fields themselves.
 */
#pragma once
// GMime as the program reaches it: loaded with the first message built or read rather than
// with the program, since it brings a dozen libraries (GIO, GPGME, libidn2 …) that every
// start would otherwise map and relocate. Included by the mail files only, after
// <gmime/gmime.h> and before anything else: every GMime, GObject and GLib function they
// call (GMime's type macros too) is taken from one table by a macro of the function's own
// name, so that the code reads as GMime's documentation writes it.
#include <gmime/gmime.h>

#include <QString>

// The list behind the table: X is applied to each name, here to declare a pointer and in the
// loader to look the function up. A new function needs its name in this list and a macro of the
// same name at the end of the header. With the macro alone the field does not exist and the
// compiler stops; with the list entry alone, calls go past the table to the library's own symbol.
// One name that cannot be resolved fails the whole load, so add only functions that the loaded
// library is sure to have.
#define VEDARII_MIME_FUNCTIONS(X) \
    X(g_date_time_new_now_local) \
    X(g_date_time_to_unix) \
    X(g_date_time_unref) \
    X(g_free) \
    X(g_mime_content_type_get_media_subtype) \
    X(g_mime_content_type_get_media_type) \
    X(g_mime_content_type_get_parameter) \
    X(g_mime_data_wrapper_new_with_stream) \
    X(g_mime_data_wrapper_get_encoding) \
    X(g_mime_data_wrapper_get_stream) \
    X(g_mime_data_wrapper_write_to_stream) \
    X(g_mime_format_options_clone) \
    X(g_mime_format_options_free) \
    X(g_mime_format_options_get_default) \
    X(g_mime_format_options_set_newline_format) \
    X(g_mime_header_get_name) \
    X(g_mime_header_get_value) \
    X(g_mime_header_list_get_count) \
    X(g_mime_header_list_get_header) \
    X(g_mime_header_list_get_header_at) \
    X(g_mime_header_set_raw_value) \
    X(g_mime_init) \
    X(g_mime_message_get_addresses) \
    X(g_mime_message_get_date) \
    X(g_mime_message_get_from) \
    X(g_mime_message_get_message_id) \
    X(g_mime_message_get_mime_part) \
    X(g_mime_message_get_subject) \
    X(g_mime_message_get_to) \
    X(g_mime_message_new) \
    X(g_mime_message_part_get_message) \
    X(g_mime_message_part_get_type) \
    X(g_mime_message_set_date) \
    X(g_mime_message_set_mime_part) \
    X(g_mime_multipart_add) \
    X(g_mime_multipart_get_count) \
    X(g_mime_multipart_get_part) \
    X(g_mime_multipart_get_type) \
    X(g_mime_multipart_new_with_subtype) \
    X(g_mime_object_append_header) \
    X(g_mime_object_get_content_id) \
    X(g_mime_object_get_content_type) \
    X(g_mime_object_get_disposition) \
    X(g_mime_object_get_header) \
    X(g_mime_object_get_header_list) \
    X(g_mime_object_get_type) \
    X(g_mime_object_set_disposition) \
    X(g_mime_object_set_header) \
    X(g_mime_object_write_to_stream) \
    X(g_mime_parser_construct_message) \
    X(g_mime_parser_new_with_stream) \
    X(g_mime_parser_options_get_default) \
    X(g_mime_parser_options_clone) \
    X(g_mime_parser_options_free) \
    X(g_mime_parser_options_set_fallback_charsets) \
    X(g_mime_parser_options_set_warning_callback) \
    X(g_mime_parser_set_format) \
    X(g_mime_part_get_content) \
    X(g_mime_part_get_filename) \
    X(g_mime_part_get_type) \
    X(g_mime_part_new_with_type) \
    X(g_mime_part_set_content) \
    X(g_mime_part_set_content_description) \
    X(g_mime_part_set_content_encoding) \
    X(g_mime_part_set_filename) \
    X(g_mime_stream_mem_get_byte_array) \
    X(g_mime_stream_mem_get_type) \
    X(g_mime_stream_mem_new) \
    X(g_mime_stream_mem_new_with_buffer) \
    X(g_mime_stream_reset) \
    X(g_mime_stream_write_to_stream) \
    X(g_mime_text_part_new_with_subtype) \
    X(g_mime_text_part_set_charset) \
    X(g_mime_utils_header_encode_text) \
    X(g_object_unref) \
    X(g_type_check_instance_cast) \
    X(g_type_check_instance_is_a) \
    X(internet_address_get_name) \
    X(internet_address_group_get_members) \
    X(internet_address_group_get_type) \
    X(internet_address_list_add) \
    X(internet_address_list_get_address) \
    X(internet_address_list_length) \
    X(internet_address_list_parse) \
    X(internet_address_mailbox_get_addr) \
    X(internet_address_mailbox_get_type) \
    X(internet_address_mailbox_new) \
    X(internet_address_set_charset)

namespace platform {

// Leaves the loader in one of two states: each pointer set, or each pointer null with failure
// taken from the library object. Callers therefore test failure once instead of testing single
// pointers. After loading, the table is handed out as const and lives until the program ends, so a
// reference to it may be kept. It is built in a local static, so two threads that ask for it at
// the same moment still cause one load.
struct MimeApi {
// The type comes from GMime's own header, so no signature is written a second time and a wrong
// argument is still a compile error. For g_mime_init the line becomes decltype(&::g_mime_init)
// g_mime_init = nullptr. The leading "::" names the global function, since the field takes the
// same name inside the struct.
#define VEDARII_MIME_POINTER(name) decltype(&::name) name = nullptr;
    // This must stand above the redirecting macros: were they in force here, the names in the list
    // would turn into calls of mimeApi() before they could become fields.
    VEDARII_MIME_FUNCTIONS(VEDARII_MIME_POINTER)
#undef VEDARII_MIME_POINTER
    QString failure;  // why the library is not there; empty when it is
};

// The table, loaded once, with GMime started (and the fallback character sets of received
// headers set: windows-1251, then koi8-r, after UTF-8). failure says why when it could not
// be loaded: then none of its functions may be called.
const MimeApi& mimeApi();
// Throws VedError with that reason when GMime is not there.
void RequireMime();

} // namespace platform

// The loader itself names the table's fields.
#ifndef VEDARII_MIME_LOADER
#define g_date_time_new_now_local (::platform::mimeApi().g_date_time_new_now_local)
// A macro is not expanded again within its own replacement, so the name after "mimeApi()." stays
// as written and means the field. The brackets make the whole expression stand where a function
// name would: g_date_time_to_unix(date) calls through the pointer. The macros take no parameters,
// so a function's name can also be passed on as a value. Since they replace the bare word wherever
// it occurs, GMime's own declarations have to be read before them.
#define g_date_time_to_unix (::platform::mimeApi().g_date_time_to_unix)
#define g_date_time_unref (::platform::mimeApi().g_date_time_unref)
#define g_free (::platform::mimeApi().g_free)
#define g_mime_content_type_get_media_subtype (::platform::mimeApi().g_mime_content_type_get_media_subtype)
#define g_mime_content_type_get_media_type (::platform::mimeApi().g_mime_content_type_get_media_type)
#define g_mime_content_type_get_parameter (::platform::mimeApi().g_mime_content_type_get_parameter)
#define g_mime_data_wrapper_new_with_stream (::platform::mimeApi().g_mime_data_wrapper_new_with_stream)
#define g_mime_data_wrapper_get_encoding (::platform::mimeApi().g_mime_data_wrapper_get_encoding)
#define g_mime_data_wrapper_get_stream (::platform::mimeApi().g_mime_data_wrapper_get_stream)
// This undoes the transfer encoding while it writes; g_mime_stream_write_to_stream copies the
// bytes as they are. The receiver uses this one for a part's content and the other to look at the
// base64 text itself.
#define g_mime_data_wrapper_write_to_stream (::platform::mimeApi().g_mime_data_wrapper_write_to_stream)
#define g_mime_format_options_clone (::platform::mimeApi().g_mime_format_options_clone)
#define g_mime_format_options_free (::platform::mimeApi().g_mime_format_options_free)
#define g_mime_format_options_get_default (::platform::mimeApi().g_mime_format_options_get_default)
#define g_mime_format_options_set_newline_format (::platform::mimeApi().g_mime_format_options_set_newline_format)
#define g_mime_header_get_name (::platform::mimeApi().g_mime_header_get_name)
#define g_mime_header_get_value (::platform::mimeApi().g_mime_header_get_value)
#define g_mime_header_list_get_count (::platform::mimeApi().g_mime_header_list_get_count)
#define g_mime_header_list_get_header (::platform::mimeApi().g_mime_header_list_get_header)
#define g_mime_header_list_get_header_at (::platform::mimeApi().g_mime_header_list_get_header_at)
#define g_mime_header_set_raw_value (::platform::mimeApi().g_mime_header_set_raw_value)
// The loader makes this call through the field of the table it is still building. Through this
// macro it would enter mimeApi() again from inside that function's own static initialiser, which
// C++ does not allow.
#define g_mime_init (::platform::mimeApi().g_mime_init)
#define g_mime_message_get_addresses (::platform::mimeApi().g_mime_message_get_addresses)
#define g_mime_message_get_date (::platform::mimeApi().g_mime_message_get_date)
#define g_mime_message_get_from (::platform::mimeApi().g_mime_message_get_from)
#define g_mime_message_get_message_id (::platform::mimeApi().g_mime_message_get_message_id)
#define g_mime_message_get_mime_part (::platform::mimeApi().g_mime_message_get_mime_part)
#define g_mime_message_get_subject (::platform::mimeApi().g_mime_message_get_subject)
#define g_mime_message_get_to (::platform::mimeApi().g_mime_message_get_to)
#define g_mime_message_new (::platform::mimeApi().g_mime_message_new)
#define g_mime_message_part_get_message (::platform::mimeApi().g_mime_message_part_get_message)
// Reached through GMime's type macros, such as GMIME_IS_MESSAGE_PART and GMIME_MESSAGE_PART, which
// expand to it. The other type getters below serve their own macros in the same way, so a search
// for direct calls does not show whether they are needed.
#define g_mime_message_part_get_type (::platform::mimeApi().g_mime_message_part_get_type)
#define g_mime_message_set_date (::platform::mimeApi().g_mime_message_set_date)
#define g_mime_message_set_mime_part (::platform::mimeApi().g_mime_message_set_mime_part)
#define g_mime_multipart_add (::platform::mimeApi().g_mime_multipart_add)
#define g_mime_multipart_get_count (::platform::mimeApi().g_mime_multipart_get_count)
#define g_mime_multipart_get_part (::platform::mimeApi().g_mime_multipart_get_part)
#define g_mime_multipart_get_type (::platform::mimeApi().g_mime_multipart_get_type)
#define g_mime_multipart_new_with_subtype (::platform::mimeApi().g_mime_multipart_new_with_subtype)
#define g_mime_object_append_header (::platform::mimeApi().g_mime_object_append_header)
#define g_mime_object_get_content_id (::platform::mimeApi().g_mime_object_get_content_id)
#define g_mime_object_get_content_type (::platform::mimeApi().g_mime_object_get_content_type)
#define g_mime_object_get_disposition (::platform::mimeApi().g_mime_object_get_disposition)
#define g_mime_object_get_header (::platform::mimeApi().g_mime_object_get_header)
#define g_mime_object_get_header_list (::platform::mimeApi().g_mime_object_get_header_list)
#define g_mime_object_get_type (::platform::mimeApi().g_mime_object_get_type)
#define g_mime_object_set_disposition (::platform::mimeApi().g_mime_object_set_disposition)
#define g_mime_object_set_header (::platform::mimeApi().g_mime_object_set_header)
#define g_mime_object_write_to_stream (::platform::mimeApi().g_mime_object_write_to_stream)
#define g_mime_parser_construct_message (::platform::mimeApi().g_mime_parser_construct_message)
#define g_mime_parser_new_with_stream (::platform::mimeApi().g_mime_parser_new_with_stream)
#define g_mime_parser_options_get_default (::platform::mimeApi().g_mime_parser_options_get_default)
// The default options are one object shared by the whole program. Code that sets a warning
// callback for a single letter does so on a clone, and frees the clone with
// g_mime_parser_options_free.
#define g_mime_parser_options_clone (::platform::mimeApi().g_mime_parser_options_clone)
#define g_mime_parser_options_free (::platform::mimeApi().g_mime_parser_options_free)
#define g_mime_parser_options_set_fallback_charsets (::platform::mimeApi().g_mime_parser_options_set_fallback_charsets)
#define g_mime_parser_options_set_warning_callback (::platform::mimeApi().g_mime_parser_options_set_warning_callback)
#define g_mime_parser_set_format (::platform::mimeApi().g_mime_parser_set_format)
#define g_mime_part_get_content (::platform::mimeApi().g_mime_part_get_content)
#define g_mime_part_get_filename (::platform::mimeApi().g_mime_part_get_filename)
#define g_mime_part_get_type (::platform::mimeApi().g_mime_part_get_type)
#define g_mime_part_new_with_type (::platform::mimeApi().g_mime_part_new_with_type)
#define g_mime_part_set_content (::platform::mimeApi().g_mime_part_set_content)
#define g_mime_part_set_content_description (::platform::mimeApi().g_mime_part_set_content_description)
#define g_mime_part_set_content_encoding (::platform::mimeApi().g_mime_part_set_content_encoding)
#define g_mime_part_set_filename (::platform::mimeApi().g_mime_part_set_filename)
#define g_mime_stream_mem_get_byte_array (::platform::mimeApi().g_mime_stream_mem_get_byte_array)
#define g_mime_stream_mem_get_type (::platform::mimeApi().g_mime_stream_mem_get_type)
#define g_mime_stream_mem_new (::platform::mimeApi().g_mime_stream_mem_new)
#define g_mime_stream_mem_new_with_buffer (::platform::mimeApi().g_mime_stream_mem_new_with_buffer)
// A stream remembers its position, so whoever reads a part's stream directly rewinds it before and
// after; otherwise the next reader would start at the end.
#define g_mime_stream_reset (::platform::mimeApi().g_mime_stream_reset)
#define g_mime_stream_write_to_stream (::platform::mimeApi().g_mime_stream_write_to_stream)
#define g_mime_text_part_new_with_subtype (::platform::mimeApi().g_mime_text_part_new_with_subtype)
#define g_mime_text_part_set_charset (::platform::mimeApi().g_mime_text_part_set_charset)
#define g_mime_utils_header_encode_text (::platform::mimeApi().g_mime_utils_header_encode_text)
// Gives back what the "new" and "construct" functions return: streams, parsers, messages. What a
// "get" function returns, such as a part's content or a stream's byte array, still belongs to the
// object it came from and is not released with this.
#define g_object_unref (::platform::mimeApi().g_object_unref)
// GObject's cast and type test macros expand to this function and the next one, so expressions
// like GMIME_PART(object) and GMIME_IS_PART(object) also go through the table.
#define g_type_check_instance_cast (::platform::mimeApi().g_type_check_instance_cast)
#define g_type_check_instance_is_a (::platform::mimeApi().g_type_check_instance_is_a)
#define internet_address_get_name (::platform::mimeApi().internet_address_get_name)
#define internet_address_group_get_members (::platform::mimeApi().internet_address_group_get_members)
#define internet_address_group_get_type (::platform::mimeApi().internet_address_group_get_type)
#define internet_address_list_add (::platform::mimeApi().internet_address_list_add)
#define internet_address_list_get_address (::platform::mimeApi().internet_address_list_get_address)
#define internet_address_list_length (::platform::mimeApi().internet_address_list_length)
#define internet_address_list_parse (::platform::mimeApi().internet_address_list_parse)
#define internet_address_mailbox_get_addr (::platform::mimeApi().internet_address_mailbox_get_addr)
#define internet_address_mailbox_get_type (::platform::mimeApi().internet_address_mailbox_get_type)
#define internet_address_mailbox_new (::platform::mimeApi().internet_address_mailbox_new)
#define internet_address_set_charset (::platform::mimeApi().internet_address_set_charset)
#endif
