// The resize engine: scales a 32-bit picture to the output size with one of
// five separable fixed-point filters, optionally shrinking the picture height
// to the source's display aspect and filling the rest with black bars.
//
// Positions are 16.16 fixed point; bits 8..15 select one of 256 phases;
// coefficients are in units of 1/16384.
//
// There is one engine per process, used by one run at a time between its
// configureResize and releaseResize (no locks). All tables belong to it.
#pragma once

#include <cstdint>
#include <functional>

#include "postproc/Bitmap.h"
#include "postproc/RowFilters.h"

namespace quarn {

enum class FilterMode : int32_t {
  NearestNeighbor = 0,
  Bilinear = 1,
  Bicubic = 2,
  PreciseBilinear = 3,
  PreciseBicubic = 4,
};

// "Nearest neighbor", "Bilinear", "Bicubic", "Precise bilinear",
// "Precise bicubic"; null for other values.
const char* filterModeName(FilterMode mode);

struct ResizeEngine {
  int32_t pictureWidth = 0;   // W: width of the resized picture
  int32_t pictureHeight = 0;  // Hp: height of the resized picture
  int32_t frameWidth = 0;     // keep-aspect only
  int32_t frameHeight = 0;    // keep-aspect only
  FilterMode filterMode = FilterMode::NearestNeighbor;
  uint32_t borderColour = 0;  // COLORREF 0x00BBGGRR of the bars (black)
  uint8_t* rowBuffer = nullptr;         // ring rows of 32-bit pixels
  int32_t* horizontalTable = nullptr;   // 256 x horizontalTaps, or null
  int32_t* verticalTable = nullptr;     // 256 x verticalTaps, or null
  uint8_t** rowRing = nullptr;          // 2 x verticalTaps - 1 row addresses
  int32_t horizontalTaps = 0;
  int32_t verticalTaps = 0;
  int32_t* cubicTable = nullptr;        // 256 x 4 plain, then 256 x 4 packed
  bool keepAspect = false;

  // Not stored by the original layout: whether the last buildFilterTables
  // succeeded, whether its tap tables are stored packed (built with useMmx
  // set), and the source size the tables were built for.
  bool tablesReady = false;
  bool tablesPacked = false;
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  // The plan of the SIMD path's 4-tap cubic row pass (Bicubic, and
  // PreciseBicubic without a horizontal table), built with the tables so
  // that the row pass does no per-column work; cubicColumns is its storage,
  // or null (no plan).
  int32_t* cubicColumns = nullptr;
  postproc::CubicRowPlan cubicRowPlan;
  // The same for the tap-table row pass of the precise modes (without the
  // 2:1 kernels): tableColumns is its storage, or null.
  int32_t* tableColumns = nullptr;
  postproc::TableColumnPlan tableRowPlan;
  // Bands of output rows the Bicubic mode resizes at once through
  // bandRunner (setResizeBands), with 4 filtered rows of its own each in
  // bandRows (allocated at the first such frame).
  int bands = 1;
  std::function<void(int, const std::function<void(int)>&)> bandRunner;
  uint32_t* bandRows = nullptr;
};

// The process-wide engine (its fields are readable for tests and callers).
extern ResizeEngine resizeEngine;

// Sets the geometry for output size W x H and builds the tables for a source
// of source.width x source.height. aspect is the source's display aspect as
// height / width (values <= 0 or > 1 count as 1). Returns false when the
// tables could not be built; resizeFrame then refuses to run.
bool configureResize(int32_t W, int32_t H, bool keepAspect, double aspect, FilterMode mode,
                     const Bitmap& source);

// Runs job(0) .. job(n - 1), on any threads in any order, and returns when
// all have returned.
using BandRunner = std::function<void(int n, const std::function<void(int)>& job)>;
// The Bicubic mode resizes each frame in this many bands of output rows at
// once through runner (1 or a null runner: all rows on the calling thread).
// The rows are the same either way. Kept until changed (not by
// releaseResize); set while no frame is being resized.
void setResizeBands(int bands, BandRunner runner);

// Builds the tables of the configured mode; 0 on success, 1 on failure
// (picture width or height below 16, or an allocation failed), in which case
// nothing stays allocated.
int32_t buildFilterTables(const Bitmap& source);

// Writes the resized picture (and the keep-aspect bars) into dest, which is
// 32-bit and at least W x H. source must be 32-bit with the configured size.
// Returns 0 when done; 1 when refused (not configured, tables failed, or
// geometry that does not match): the destination is then left unchanged.
int32_t resizeFrame(const Bitmap& source, Bitmap& dest);

// Frees every table and buffer; the engine is idle again.
void releaseResize();

}  // namespace quarn
