// UTF-8 and UTF-32 conversions of the plug-in, without the system library's locale, and the
// fixed-buffer wrappers the entry points call. A text that does not fit is refused, never cut.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "toka/ima.h"

extern "C" {
IMA_API uint32_t Iscsi_CodeSetOldGetUtf8(const uint8_t *string, const uint8_t *end, uint32_t *code_point);
IMA_API int32_t Iscsi_CodeSet_LengthInCodePoints(const char *utf8);
IMA_API uint32_t Iscsi_CodeSet_UTF8ToUTF32(const char *utf8, uint32_t **out);
IMA_API uint32_t Iscsi_CodeSet_UTF32ToUTF8(const uint32_t *wide, char **out);

IMA_API IMA_STATUS Sample_Iscsi_ToWide(IMA_WCHAR *dest, const char *utf8, uint32_t len);
IMA_API IMA_STATUS Sample_Iscsi_ToUtf8(char *dest, const IMA_WCHAR *wide, uint32_t len);
IMA_API uint32_t Sample_Iscsi_WideLength(const IMA_WCHAR *wide);
IMA_API IMA_STATUS Sample_Iscsi_WideAndUtf8Cmp(const IMA_WCHAR *wide, const char *utf8, uint32_t len);
IMA_API int32_t Sample_Iscsi_WideCmp(const IMA_WCHAR *a, const IMA_WCHAR *b, uint32_t len);

IMA_API IMA_STATUS Iscsi_Wcsnrtombs(char *dest, const wchar_t *src, uint32_t count, uint32_t len);
IMA_API IMA_STATUS Iscsi_Mbsnrtowcs(wchar_t *dest, const char *src, uint32_t count, uint32_t len);
}
