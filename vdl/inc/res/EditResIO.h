// Editable forms of the binary resource reader and writer: they join the
// binary operations with binarizing and with the conversion from binary.
#pragma once

#include "res/ResFile.h"

namespace vdl {
class resFileId;
namespace res {

class EditRes;

// Loads a binary resource and converts it; `res` is replaced only on success.
bool LoadRes(krt::IInputStream* stream, EditRes& res);
bool LoadRes(const resFileId& file, EditRes& res);
// Binarizes `res` and saves the result; false when binarizing fails.
bool SaveRes(krt::IOutputStream* stream, const EditRes& res, ECompressionType compression, bool fast);
bool SaveRes(const resFileId& file, const EditRes& res, ECompressionType compression, bool fast);

}  // namespace res
}  // namespace vdl
