#pragma once

#include <QByteArray>

namespace quel {

// Baseline JFIF encoder: sequential DCT, Huffman coding with the standard
// tables, 4:2:0 chroma. The output is a pure function of the pixels and the
// quality, identical on every build of the program.
//
// `rgba` holds width * height pixels of 4 bytes, row by row from the top;
// extra bytes are ignored. Transparent pixels are put on white. Quality
// outside 1..100 acts as the nearer end.
// Throws std::invalid_argument("not a picture") for a width or height outside
// 1..65535 or too few bytes.
QByteArray jpegEncode(const QByteArray &rgba, int width, int height, int quality);

// The same encoder through one instruction set's code, for checking each
// against the others; jpegEncode picks the widest the processor has. One the
// processor lacks falls back to Plain.
enum class JpegKernel { Plain, Avx2, Avx512 };
bool jpegKernelSupported(JpegKernel kernel);
QByteArray jpegEncodeWith(JpegKernel kernel, const QByteArray &rgba, int width, int height, int quality);

} // namespace quel
