// The MPEG-1/MPEG-2 video decoding engine: bit buffer fed from a
// PacketReader, header parsing, slice/macroblock/block decoding, the three
// inverse DCTs, motion compensation, three frame stores and frame reordering.
//
// There is one engine per process (VideoEngine::instance()), used by one
// decoder at a time and driven by one thread at a time; it takes no locks.
// The engine never owns the PacketReader, the PacketInfo or the observer it
// is given; they must outlive their attachment (attach null to detach).
//
// Typical driving sequence (what VideoDecoder does):
//   e.attachSource(reader, 0xE0, &info); e.setObserver(this);
//   e.buildClipTable(); e.initBitBuffer();
//   e.nextStartCode(); e.showBits32() ...        // stream-type probe
//   e.parseHeaders() == 1 -> e.allocateFrameStores()
//   e.prepareIdct(type);
//   while (e.parseHeaders() == 1) if (e.decodePicture(n, m)) use(e.outputPicture());
//   at 0: if (sequence had pictures) e.outputLastFrame(n);
#pragma once

#include <cstdint>
#include <vector>

namespace quarn {
class PacketReader;
struct PacketInfo;
}

namespace quarn::video {

// Called back by the engine while it parses and decodes. All calls come on
// the thread that drives the engine.
class EngineObserver {
public:
  virtual ~EngineObserver() = default;
  // A group_of_pictures header has been read (gop() is up to date).
  virtual void onGopHeader() {}
  // Called right after temporal_reference and picture_coding_type of a
  // picture header are read. The attached PacketInfo then holds the info of
  // the packet that delivered the picture start code.
  virtual void onPictureHeader(int temporalReference, int pictureCodingType) {}
  // Asked by decodePicture once for every decoded picture (also first
  // fields and the first picture of a sequence), before the standard
  // reordering: false suppresses any output for this picture.
  virtual bool allowOutput() { return true; }
};

enum PictureCodingType { codingI = 1, codingP = 2, codingB = 3, codingD = 4 };
enum PictureStructure { topField = 1, bottomField = 2, framePicture = 3 };
enum ChromaFormat { chroma420 = 1, chroma422 = 2, chroma444 = 3 };

struct SequenceState {
  int horizontalSize = 0;          // incl. horizontal_size_extension
  int verticalSize = 0;            // incl. vertical_size_extension
  int aspectRatioInformation = 0;
  int frameRateCode = 0;
  int64_t bitRateValue = 0;        // units of 400 bit/s, incl. bit_rate_extension
  int vbvBufferSize = 0;
  int progressiveSequence = 1;     // forced to 1 for MPEG-1
  int chromaFormat = chroma420;    // forced to 4:2:0 for MPEG-1
  int profileAndLevel = 0;
  int lowDelay = 0;
  int frameRateExtensionN = 0, frameRateExtensionD = 0;
  bool isMpeg2 = false;            // a sequence_extension followed the sequence header
  bool seen = false;               // a sequence header has been read
};

struct GopState {
  bool closedGop = false;
  bool brokenLink = false;
  bool dropFrameFlag = false;
  int hours = 0, minutes = 0, seconds = 0, pictures = 0;  // time_code
};

struct PictureState {
  int temporalReference = 0;
  int pictureCodingType = 0;       // PictureCodingType
  int pictureStructure = framePicture;
  int topFieldFirst = 0;
  int repeatFirstField = 0;
  int progressiveFrame = 1;
  int framePredFrameDct = 1;
  int concealmentMotionVectors = 0;
  int qScaleType = 0;
  int intraVlcFormat = 0;
  int alternateScan = 0;
  int intraDcPrecision = 0;        // 0..3 = 8..11 bits
  int chroma420Type = 0;
  int fCode[2][2] = {{15, 15}, {15, 15}};  // [forward/backward][horizontal/vertical]
  int fullPelForward = 0, fullPelBackward = 0;  // MPEG-1 only
};

// A decoded frame in display order. The planes point into the engine's frame
// stores and stay valid until the next decodePicture/outputLastFrame, a
// frame-store reallocation or releaseFrameStores.
struct OutputPicture {
  const uint8_t* y = nullptr;
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;
  int lumaStrideBytes = 0;         // line length of the luma store (coded width)
  int chromaStrideBytes = 0;       // line length of the chroma stores
  int width = 0;                   // horizontal_size
  int height = 0;                  // vertical_size
  int chromaWidth = 0;             // width for 4:4:4, else (width + 1) / 2
  int chromaHeight = 0;            // (height + 1) / 2 for 4:2:0, else height
  int codedWidth = 0;              // multiple of 16
  int codedHeight = 0;             // multiple of 16 (32 for interlaced MPEG-2)
  int chromaFormat = chroma420;
  bool isBPicture = false;         // delivered from the auxiliary (B) store
  int progressiveFrame = 1;        // of the picture delivered
  int topFieldFirst = 0;
  int repeatFirstField = 0;
};

// How the engine's diagnostics (the failure-table messages) are written.
enum class DiagnosticMode {
  normal,      // stderr, and stdout for the few stdout messages
  stderrOnly,  // everything to stderr (for a program that writes data on stdout)
  silent,      // nothing (fuzzing, benchmarks)
};

// Receives each diagnostic line instead of the streams of DiagnosticMode:
// kind is the line's format text (the same pointer for every line of one
// kind), text the formatted line. Called on the thread driving the engine.
using DiagnosticSink = void (*)(void* context, const char* kind, const char* text);

// What damage did to the pictures decoded so far (counted for the process,
// from the engine's start; users take differences).
struct DamageCounts {
  int64_t picturesWithErrors = 0;    // coded pictures (fields count alone) with a
                                     // decoding error or macroblocks left undecoded
  int64_t concealedMacroblocks = 0;  // macroblocks left as the frame store held them
};

// Largest decoded-picture size allocateFrameStores accepts.
constexpr int maxCodedWidth = 1920;
constexpr int maxCodedHeight = 1088;

class EngineState;  // private working state (frame stores, tables, bit buffer)

class VideoEngine {
public:
  static VideoEngine& instance();

  // --- feeding ---------------------------------------------------------
  // The bit buffer refills by calling reader->readTimedPacket until a packet
  // of streamId arrives (other ids are skipped uncopied). At the end of the
  // input the buffer is padded with sequence_end_codes 0x000001B7. *info is
  // written at each picture header with the PacketInfo of the packet that
  // delivered the picture start code; lastPacketInfo() is the latest read.
  // Attaching releases the frame stores of the previous source and clears
  // its pending state (allocate again after the first picture header).
  void attachSource(PacketReader* reader, int streamId, PacketInfo* info);
  // Payloads that are themselves a program stream (pack / 0xE0 packets).
  void setSystemLayerParsing(bool on);
  bool systemLayerParsing() const;
  void initBitBuffer();            // empty window and block; next access refills
  void nextStartCode();            // byte-align and skip to the next 0x000001 prefix
  uint32_t showBits32();           // the next 32 bits without consuming them
  void skipBits(int bits);         // consumes 1..32 bits (e.g. a start code that is not wanted)
  const PacketInfo& lastPacketInfo() const;
  // True once the reader has reported the end of the input (the buffer is
  // then padded with sequence_end_codes).
  bool atEndOfInput() const;

  // --- headers -----------------------------------------------------------
  // Skips to the next start code and handles sequence/GOP/picture headers
  // with their extensions. 1 after a picture header, 0 at a sequence end
  // (also the padding at the end of input, and the end of a sequence whose
  // picture size changes: the frame stores are reallocated for the new size
  // at the next call, see allocationFailed()).
  int parseHeaders();
  void setObserver(EngineObserver* observer);  // null: allow all output

  const SequenceState& sequence() const;
  const GopState& gop() const;
  const PictureState& picture() const;
  // Forgets the sequence, GOP and picture header values of an earlier
  // stream, so that a new decoder starts from none.
  void resetHeaderState();
  int codedWidth() const;          // from the latest sequence header(+extension)
  int codedHeight() const;
  // True after decodePicture of a first field (its second field is expected).
  bool secondFieldPending() const;

  // --- decoding ---------------------------------------------------------
  // Decodes the picture whose header was just parsed and applies the
  // reordering; true when outputPicture() now holds a frame to deliver.
  // Returns false without decoding when no fitting frame stores exist.
  bool decodePicture(int bitstreamFrame, int sequenceFrame);
  // Skips the slices of the picture whose header was just parsed without
  // decoding them and without diagnostics (for header-only scans such as
  // measuring the frame rate; parseHeaders alone reports every slice start
  // code it meets as unexpected).
  void skipPicture();
  // End of a sequence: delivers the backward reference frame unless the
  // sequence ended between two fields ("last frame incomplete, not stored").
  bool outputLastFrame(int bitstreamFrame);
  const OutputPicture& outputPicture() const;

  // --- resources --------------------------------------------------------
  // Sized from the latest sequence header. False (with the failure-table
  // message) when allocation fails or the coded size exceeds
  // maxCodedWidth x maxCodedHeight; the engine then decodes no picture and
  // allocationFailed() is true until a later allocation succeeds.
  bool allocateFrameStores();
  void releaseFrameStores();
  bool frameStoresAllocated() const;
  bool allocationFailed() const;
  bool buildClipTable();
  void releaseClipTable();
  // 1 fixed-point (SSE2, identical plain twin), 2 Chen-Wang integer,
  // 3 double-precision reference; other values leave blocks untransformed.
  // Builds the table the type needs and abandons a half-decoded field pair
  // (a restart never continues one). The decoder object keeps its own GOP
  // counters (last picture in GOP, GOP length) and resets them itself.
  void prepareIdct(int idctType);
  int idctType() const;
  // Threads that decode the slices of large frame pictures (above a PAL
  // DVD's size) together with the driving thread: 1 (the default) decodes
  // on the driving thread alone, 0 takes one per processor. The pictures
  // are the same whatever the count, damaged streams included.
  void setSliceThreads(int threads);
  int sliceThreads() const;
  // Processors this process may run on (its affinity), at least 1.
  static int processorCount();
  // Threads that decode the pictures of the allocated frame stores' size:
  // sliceThreads() when they are large enough, else 1.
  int pictureThreads() const;
  // Kernel thread ids of the slice threads started so far (they take on
  // the priority given to them; they are idle between pictures).
  std::vector<int64_t> sliceThreadIds() const;

  // --- diagnostics ------------------------------------------------------
  static void setDiagnosticMode(DiagnosticMode mode);
  static DiagnosticMode diagnosticMode();
  // Count of failure-table diagnostics written (or suppressed) so far.
  static int64_t diagnosticCount();
  // Null (the default) writes by the mode; a sink receives every line in
  // place of the streams (in silent mode nothing, as ever).
  static void setDiagnosticSink(DiagnosticSink sink, void* context);
  // Pictures with errors and concealed macroblocks so far. Written by the
  // driving thread; read it when that thread has finished decoding.
  DamageCounts damageCounts() const;

  VideoEngine(const VideoEngine&) = delete;
  VideoEngine& operator=(const VideoEngine&) = delete;

private:
  VideoEngine();
  ~VideoEngine();
  EngineState* s_;
};

}  // namespace quarn::video
