/*
 * Quarn MPEG output plug-in interface.
 *
 * An output plug-in is a shared library (built as a dlopen-only module) that
 * writes the converted result to a file. It exports exactly one function,
 * xCompileEntry, which the host calls with a selector:
 *
 *   QUARN_SELECTOR_STARTUP (0)       once after loading, on the Worker thread.
 *       data: QuarnStartupRecord* (shared by both plug-ins, 424 bytes) that
 *       the plug-in fills. Result 0 = started; non-zero = failed, the host
 *       unloads the library. startupWord0/startupWord1 are copied into every
 *       later QuarnCompileRecord.
 *   QUARN_SELECTOR_QUERY_FORMAT (2)  right after Startup with index 0, 1, 2 ...
 *       data: QuarnFormatRecord* (shared, 320 bytes) filled for that format.
 *       Result 1 ends the enumeration; the host also stops after a record
 *       whose formatCode is QUARN_FORMAT_CODE_RAW.
 *   QUARN_SELECTOR_EDIT_SETTINGS (5) from the "Output format options" menu,
 *       on the UI thread. data: void** — the address of the host's pointer to
 *       this plug-in's settings block (the pointer may be null). On return the
 *       pointer must be null or designate a block from the MemorySuite
 *       (newPtr / setPtrSize); the host stores at most
 *       QUARN_SETTINGS_BLOCK_MAX_BYTES of it. Result ignored.
 *   QUARN_SELECTOR_COMPILE (8)       one conversion, on the Worker thread.
 *       data: QuarnCompileRecord*. The plug-in pulls frames with GetFrame,
 *       one call per output frame, until a call returns status 2; when
 *       audioDecoded is 1 it takes audio with GetAudioBlip for blip numbers
 *       1, 2, 3, ... Returning from the call ends the run. Result 0: the
 *       run succeeded. Non-zero: the run failed (the file could not be
 *       created or written, the encoder refused the settings, ...) and the
 *       plug-in has already told the user why; the host reports the run as
 *       failed. A plug-in stops calling GetFrame when it gives up, closing
 *       what it has written.
 *   QUARN_SELECTOR_PARSE_SETTINGS_TEXT (100) — an extension of this program
 *       for the command line: data is a QuarnSettingsText*. The plug-in
 *       parses "key=value,key=value" into its settings block, allocating or
 *       resizing the block through the MemorySuite exactly as for
 *       EditSettings, and returns 0; for an unknown key or a bad value it
 *       returns non-zero, writes a one-line reason into errorText (always
 *       zero-terminated, at most errorTextBytes bytes) and leaves the block
 *       as it was. An empty text is valid and changes nothing (it may create
 *       a block of defaults). Called on the thread that handles the command
 *       line, never during a run.
 *   QUARN_SELECTOR_DESCRIBE_OUTPUT (101) — an extension of this program for
 *       the size prediction before a run: data is a QuarnOutputDescription*
 *       whose `run` is the compile record the host would hand to Compile.
 *       The plug-in fills the other fields with what that compile would
 *       write (bit rates, the audio format in the file, its container's
 *       overhead) and returns 0; when its settings cannot serve that run it
 *       returns non-zero with a one-line reason in errorText. Nothing is
 *       written to disk. Called on the UI thread, never during a run; a
 *       plug-in without the selector returns 0 and leaves the record zeroed,
 *       which the host takes as "nothing known".
 *
 * Every call runs on one thread at a time; the host never calls a plug-in
 * concurrently. The host record and the suites stay valid from Startup until
 * the library is unloaded. The compile record and every frame, audio and
 * status pointer handed out are owned by the host; frames stay valid until
 * the next GetFrame, audio until the next GetAudioBlip with a higher number.
 *
 * Layout: records keep the original field order and scalar widths; pointers
 * are native (8 bytes on 64-bit hosts). QuarnCompileRecord is packed (no
 * alignment) and its offsets after settingsBlock move by
 * QUARN_POINTER_EXTRA_BYTES (0 on 32-bit, 4 on 64-bit); all other records use
 * natural alignment. Values are little-endian. Sizes and offsets are pinned
 * by the static assertions at the end of this header.
 *
 * Pure C (C99 or later); usable from C++.
 */
#ifndef QUARN_OUTPUT_PLUGIN_H
#define QUARN_OUTPUT_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Selectors ---------------------------------------------------------- */

typedef enum QuarnCompileSelector {
  QUARN_SELECTOR_STARTUP = 0,
  QUARN_SELECTOR_QUERY_FORMAT = 2,
  QUARN_SELECTOR_EDIT_SETTINGS = 5,
  QUARN_SELECTOR_COMPILE = 8,
  QUARN_SELECTOR_PARSE_SETTINGS_TEXT = 100, /* extension, see above */
  QUARN_SELECTOR_DESCRIBE_OUTPUT = 101      /* extension, see above */
} QuarnCompileSelector;

/* Format code that ends the enumeration: 'R','A','W',' ' with the first
 * character in the most significant byte. */
#define QUARN_FORMAT_CODE_RAW 0x52415720u

/* Largest settings block the host stores for a plug-in, in bytes. */
#define QUARN_SETTINGS_BLOCK_MAX_BYTES 2048

/* Largest output file name in QuarnCompileRecord.outputName, in characters
 * without the terminating zero. */
#define QUARN_OUTPUT_NAME_MAX_CHARS 255

/* GetFrame status values. */
#define QUARN_FRAME_OK 0
#define QUARN_FRAME_END 2

#define QUARN_POINTER_EXTRA_BYTES (sizeof(void*) - 4)

/* ---- Records ------------------------------------------------------------ */

/* Filled by the plug-in on Startup. 424 bytes. */
typedef struct QuarnStartupRecord {
  int32_t startupWord0; /* copied to QuarnCompileRecord.startupWord0 */
  int32_t startupWord1; /* copied to QuarnCompileRecord.startupWord1 */
  uint8_t reserved[416];
} QuarnStartupRecord;

/* Filled by the plug-in on QueryFormat. 320 bytes. The host reads only
 * formatCode; the other fields are for the plug-in's own description. */
typedef struct QuarnFormatRecord {
  int32_t formatFlags;
  uint32_t formatCode;   /* QUARN_FORMAT_CODE_RAW ends the enumeration */
  char formatName[256];  /* zero-terminated, informational */
  char fileExtension[16];/* zero-terminated, informational */
  uint8_t reserved[40];
} QuarnFormatRecord;

/* Written by GetFrame. 24 bytes. */
typedef struct QuarnFrameStatusRecord {
  int32_t status;      /* QUARN_FRAME_OK or QUARN_FRAME_END */
  int32_t zero4;
  int32_t zero8;
  int32_t zero12;
  int32_t frameNumber; /* the requested frame number, echoed */
  int32_t zero20;
} QuarnFrameStatusRecord;

#pragma pack(push, 1)

/* PCM format description; the first 18 bytes have the layout of the Windows
 * WAVEFORMATEX structure. 30 bytes. */
typedef struct QuarnAudioFormat {
  uint16_t formatTag;        /* 1 = PCM */
  uint16_t channels;         /* 2 */
  uint32_t samplesPerSecond; /* Hz */
  uint32_t bytesPerSecond;   /* samplesPerSecond * 4 */
  uint16_t blockAlignBytes;  /* 4 */
  uint16_t bitsPerSample;    /* 16 */
  uint16_t extraSize;        /* 0 */
  uint8_t reserved[12];
} QuarnAudioFormat;

/* One conversion, built by the host immediately before the Compile call.
 * Packed; bytes not named are zero. Offsets in comments are those of a
 * 32-bit build; add QUARN_POINTER_EXTRA_BYTES after settingsBlock. */
typedef struct QuarnCompileRecord {
  int32_t startupWord0;          /* 0x000 from QuarnStartupRecord */
  void* settingsBlock;           /* 0x004 this plug-in's settings block or NULL */
  int32_t one008;                /* 0x008 1 */
  int32_t audioDecoded;          /* 0x00C 1 when GetAudioBlip delivers PCM */
  int32_t startupWord1;          /* 0x010 from QuarnStartupRecord */
  int32_t sixteen014;            /* 0x014 16 */
  uint8_t reserved018[12];
  int32_t zero024;               /* 0x024 0 */
  uint8_t reserved028[17];
  int32_t zero039;               /* 0x039 0 */
  QuarnAudioFormat audioFormat;  /* 0x03D */
  uint8_t reserved05B[482];
  int32_t frameWidth;            /* 0x23D output frame width, pixels */
  int32_t frameHeight;           /* 0x241 output frame height, pixels */
  int32_t timeBaseNumerator;     /* 0x245 frames per second = num / den */
  int32_t timeBaseDenominator;   /* 0x249 */
  int32_t settingsWord;          /* 0x24D host setting, default 0x00FFFFFF */
  int32_t zero251;               /* 0x251 0 */
  int32_t sampleRate;            /* 0x255 audio sample rate, Hz */
  int32_t bitsPerSample;         /* 0x259 16 */
  int32_t one25D;                /* 0x25D 1 */
  int32_t audioBytesPerFrame;    /* 0x261 bytes of PCM per output frame */
  int32_t one265;                /* 0x265 1 */
  uint8_t reserved269[17];
  int32_t one27A;                /* 0x27A 1 */
  uint8_t reserved27E[6];
  char outputName[256];          /* 0x284 output file name, zero-terminated */
  int32_t zero384;               /* 0x384 0 */
  int32_t one388;                /* 0x388 1 */
  uint32_t framesToCompile;      /* 0x38C run ends after this many frames */
  int32_t zero390;               /* 0x390 0 */
  uint8_t reserved394[4];
} QuarnCompileRecord;

#pragma pack(pop)

/* ---- Host callbacks ------------------------------------------------------ */

/* ClassDataSuite: not provided; each shows a notice and returns 0. */
typedef int32_t (*QuarnSetClassDataFn)(int32_t classId, void* data);
typedef int32_t (*QuarnGetClassDataFn)(int32_t classId);

/* AudioSuite. GetAudioBlip: *sizeBytesOut := audio bytes per frame; for a
 * blipNumber greater than the previous one the next frame's worth of PCM is
 * produced (16-bit signed little-endian, two channels interleaved, at
 * QuarnCompileRecord.sampleRate); *handleOut receives a handle whose target
 * (**handleOut) is the PCM pointer. Returns 0. GetBlipMax returns the audio
 * bytes per frame of the current run. */
typedef int32_t (*QuarnGetAudioBlipFn)(int32_t blipNumber, int32_t unused1, int32_t* sizeBytesOut,
                                       int32_t unused2, void*** handleOut);
typedef int32_t (*QuarnGetBlipMaxFn)(int32_t id);

/* VideoSuite. GetFrame delivers the next output frame whatever frameNumber
 * says: *pixelsOut := first pixel (rows bottom-up, 4 bytes a pixel: blue,
 * green, red, unused), *rowSizeBytesOut := bytes per row, status record
 * written; returns QUARN_FRAME_OK or QUARN_FRAME_END (stop calling then).
 * The histogram functions and GetFrameInfo are not provided: each shows a
 * notice and returns 0 (or nothing). */
typedef int32_t (*QuarnGetFrameFn)(int32_t frameNumber, void** pixelsOut, int32_t* rowSizeBytesOut,
                                   QuarnFrameStatusRecord* statusOut, int32_t unused, int32_t id);
typedef int32_t (*QuarnGetFrameInfoFn)(int32_t frameNumber, void* info);
typedef int32_t (*QuarnHistogramInitFn)(void** histogram);
typedef void (*QuarnHistogramFreeFn)(void* histogram);
typedef int32_t (*QuarnHistogramProcessPixelsFn)(void* histogram, const void* pixels, int32_t pixelCount);
typedef int32_t (*QuarnHistogramToPaletteFn)(void* histogram, void** palette, int32_t colourCount);
typedef void (*QuarnHistogramDisposePaletteFn)(void* palette);
typedef void (*QuarnHistogramReducePixelsFn)(void* histogram, void* palette, const void* source,
                                             void* destination, int32_t pixelCount);

/* MemorySuite: the host heap. Blocks from newPtr / setPtrSize are the only
 * ones getPtrSize may measure and disposePtr may free. newPtr returns NULL
 * when the heap is exhausted; setPtrSize keeps the contents up to the
 * smaller size and returns the (possibly moved) block; getPtrSize returns
 * the block's usable size in bytes. */
typedef void* (*QuarnNewPtrFn)(int32_t sizeBytes);
typedef void* (*QuarnSetPtrSizeFn)(void* block, int32_t newSizeBytes);
typedef int32_t (*QuarnGetPtrSizeFn)(void* block);
typedef void (*QuarnDisposePtrFn)(void* block);

/* ProgressSuite: setProgressStrFunc is accepted and ignored;
 * updateProgressFunc shows a notice and returns 0. */
typedef void (*QuarnSetProgressStrFn)(const char* name, int32_t id);
typedef int32_t (*QuarnUpdateProgressFn)(int32_t frameNumber);

typedef struct QuarnClassDataSuite {
  QuarnSetClassDataFn SetClassData;
  QuarnGetClassDataFn GetClassData;
} QuarnClassDataSuite;

typedef struct QuarnAudioSuite {
  QuarnGetAudioBlipFn GetAudioBlip;
  QuarnGetBlipMaxFn GetBlipMax;
} QuarnAudioSuite;

typedef struct QuarnVideoSuite {
  QuarnGetFrameFn GetFrame;
  QuarnGetFrameInfoFn GetFrameInfo;
  QuarnHistogramInitFn HistogramInit;
  QuarnHistogramFreeFn HistogramFree;
  QuarnHistogramProcessPixelsFn HistogramProcessPixels;
  QuarnHistogramToPaletteFn HistogramToPalette;
  QuarnHistogramDisposePaletteFn HistogramDisposePalette;
  QuarnHistogramReducePixelsFn HistogramReducePixels;
} QuarnVideoSuite;

typedef struct QuarnMemorySuite {
  QuarnNewPtrFn newPtr;
  QuarnSetPtrSizeFn setPtrSize;
  QuarnGetPtrSizeFn getPtrSize;
  QuarnDisposePtrFn disposePtr;
} QuarnMemorySuite;

typedef struct QuarnProgressSuite {
  QuarnSetProgressStrFn setProgressStrFunc;
  QuarnUpdateProgressFn updateProgressFunc;
} QuarnProgressSuite;

/* Six slots in fixed order; slot 3 is always NULL. */
typedef struct QuarnHostSuites {
  const QuarnClassDataSuite* classDataSuite; /* slot 0 */
  const QuarnAudioSuite* audioSuite;         /* slot 1 */
  const QuarnVideoSuite* videoSuite;         /* slot 2 */
  const void* unusedSuite;                   /* slot 3, NULL */
  const QuarnMemorySuite* memorySuite;       /* slot 4 */
  const QuarnProgressSuite* progressSuite;   /* slot 5 */
} QuarnHostSuites;

typedef struct QuarnHostRecord {
  int32_t version; /* always 1 */
  const QuarnHostSuites* suites;
} QuarnHostRecord;

/* Data of QUARN_SELECTOR_PARSE_SETTINGS_TEXT. */
typedef struct QuarnSettingsText {
  void** settingsBlock; /* address of the host's pointer to the block (may point to NULL) */
  const char* text;     /* "key=value,key=value", zero-terminated, may be empty */
  char* errorText;      /* receives a one-line reason on failure */
  int32_t errorTextBytes;
} QuarnSettingsText;

/* Data of QUARN_SELECTOR_DESCRIBE_OUTPUT. The host zeroes the record and
 * sets `run`; the plug-in fills the rest. Natural alignment. Sizes of the
 * file are predicted from it as
 *   headerBytes + frames x (video bytes per frame + bytesPerVideoFrame)
 *   + seconds of audio x (audio bytes per second + bytesPerAudioSecond),
 *   with the coded bytes raised by overheadPerMille. */
typedef struct QuarnOutputDescription {
  const QuarnCompileRecord* run; /* in: the run as it would be compiled */
  int64_t videoBitsPerSecond;    /* video at a set bit rate; 0 when its size follows the pictures */
  int64_t videoBytesPerFrame;    /* every coded frame exactly this size (uncompressed), else 0 */
  int64_t audioBitsPerSecond;    /* coded audio in the file (PCM: rate x 32); 0 without audio */
  int32_t audioSampleRate;       /* Hz of the audio in the file; 0 without audio */
  int32_t audioIsPcm;            /* 1: the host's PCM is stored unchanged, its size is exact */
  int32_t headerBytes;           /* container bytes that do not grow with the run */
  int32_t bytesPerVideoFrame;    /* container bytes per video frame (chunk header, index entry) */
  int32_t bytesPerAudioSecond;   /* container bytes per second of audio (its chunks) */
  int32_t overheadPerMille;      /* container bytes per 1000 coded bytes (pack and packet headers) */
  char container[32];            /* short names for reports, zero-terminated: "avi", "dvd", ... */
  char videoCodec[32];
  char audioCodec[32];           /* empty without audio */
  char errorText[256];           /* receives a one-line reason on failure */
} QuarnOutputDescription;

/* ---- The export ----------------------------------------------------------- */

typedef int32_t (*QuarnCompileEntryFn)(int32_t selector, QuarnHostRecord* host, void* selectorData,
                                       int32_t index);

#define QUARN_COMPILE_ENTRY_NAME "xCompileEntry"

#if defined(__GNUC__) || defined(__clang__)
#define QUARN_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define QUARN_PLUGIN_EXPORT
#endif

/* Every plug-in defines:
 *   QUARN_PLUGIN_EXPORT int32_t xCompileEntry(int32_t selector, QuarnHostRecord* host,
 *                                             void* selectorData, int32_t index);
 */
QUARN_PLUGIN_EXPORT int32_t xCompileEntry(int32_t selector, QuarnHostRecord* host, void* selectorData,
                                          int32_t index);

/* ---- Layout checks ---------------------------------------------------------- */

#ifdef __cplusplus
#define QUARN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QUARN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define QUARN_CR_AT(field, off32)                                                         \
  QUARN_STATIC_ASSERT(offsetof(QuarnCompileRecord, field) ==                             \
                          (off32) + ((off32) > 0x004 ? QUARN_POINTER_EXTRA_BYTES : 0),   \
                      "QuarnCompileRecord." #field " offset")

QUARN_STATIC_ASSERT(sizeof(QuarnStartupRecord) == 424, "StartupRecord size");
QUARN_STATIC_ASSERT(sizeof(QuarnFormatRecord) == 320, "FormatRecord size");
QUARN_STATIC_ASSERT(offsetof(QuarnFormatRecord, formatCode) == 4, "FormatRecord code offset");
QUARN_STATIC_ASSERT(sizeof(QuarnFrameStatusRecord) == 24, "FrameStatusRecord size");
QUARN_STATIC_ASSERT(offsetof(QuarnFrameStatusRecord, frameNumber) == 16, "FrameStatusRecord frame");
QUARN_STATIC_ASSERT(sizeof(QuarnAudioFormat) == 30, "AudioFormat size");
QUARN_STATIC_ASSERT(sizeof(QuarnCompileRecord) == 920 + QUARN_POINTER_EXTRA_BYTES, "CompileRecord size");
QUARN_CR_AT(startupWord0, 0x000);
QUARN_CR_AT(settingsBlock, 0x004);
QUARN_CR_AT(one008, 0x008);
QUARN_CR_AT(audioDecoded, 0x00C);
QUARN_CR_AT(startupWord1, 0x010);
QUARN_CR_AT(sixteen014, 0x014);
QUARN_CR_AT(zero024, 0x024);
QUARN_CR_AT(zero039, 0x039);
QUARN_CR_AT(audioFormat, 0x03D);
QUARN_CR_AT(frameWidth, 0x23D);
QUARN_CR_AT(frameHeight, 0x241);
QUARN_CR_AT(timeBaseNumerator, 0x245);
QUARN_CR_AT(timeBaseDenominator, 0x249);
QUARN_CR_AT(settingsWord, 0x24D);
QUARN_CR_AT(zero251, 0x251);
QUARN_CR_AT(sampleRate, 0x255);
QUARN_CR_AT(bitsPerSample, 0x259);
QUARN_CR_AT(one25D, 0x25D);
QUARN_CR_AT(audioBytesPerFrame, 0x261);
QUARN_CR_AT(one265, 0x265);
QUARN_CR_AT(one27A, 0x27A);
QUARN_CR_AT(outputName, 0x284);
QUARN_CR_AT(zero384, 0x384);
QUARN_CR_AT(one388, 0x388);
QUARN_CR_AT(framesToCompile, 0x38C);
QUARN_CR_AT(zero390, 0x390);
QUARN_STATIC_ASSERT(sizeof(QuarnHostSuites) == 6 * sizeof(void*), "HostSuites size");
QUARN_STATIC_ASSERT(sizeof(QuarnVideoSuite) == 8 * sizeof(void*), "VideoSuite size");
QUARN_STATIC_ASSERT(sizeof(QuarnMemorySuite) == 4 * sizeof(void*), "MemorySuite size");
QUARN_STATIC_ASSERT(offsetof(QuarnHostRecord, suites) == (sizeof(void*) > 4 ? 8 : 4), "HostRecord suites");
QUARN_STATIC_ASSERT(offsetof(QuarnOutputDescription, videoBitsPerSecond) == 8, "OutputDescription video rate");
QUARN_STATIC_ASSERT(offsetof(QuarnOutputDescription, audioSampleRate) == 32, "OutputDescription audio rate");
QUARN_STATIC_ASSERT(offsetof(QuarnOutputDescription, container) == 56, "OutputDescription container");
QUARN_STATIC_ASSERT(sizeof(QuarnOutputDescription) == 408, "OutputDescription size");

#undef QUARN_CR_AT

#ifdef __cplusplus
}
#endif

#endif /* QUARN_OUTPUT_PLUGIN_H */
