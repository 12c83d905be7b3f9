/*
 * Gathers what is known about an input into plain structs and writes them, with the time line,
 * prediction and report, as one JSON document. inputFactsOf() copies the facts out of the input,
 * stream list and decoders; runDocumentJson() later walks the document and hands each section to
 * its own writer. All writers share one JsonWriter, so the output follows the call order and each
 * begin needs its matching end. A value is written only after its key, and most section writers
 * rely on the caller having written that key.
 */
#include "shell/RunFacts.h"

#include <cstdio>
#include <cstring>

#include "host/RunAudio.h"
#include "input/InputFile.h"
#include "input/StreamList.h"
#include "shell/JsonWriter.h"
#include "shell/RunPlan.h"
#include "video/VideoDecoder.h"

namespace quarn {
namespace {

double seconds(int64_t ticks) { return static_cast<double>(ticks) / 27e6; }
double milliseconds(int64_t ticks) { return static_cast<double>(ticks) / 27e3; }

// Returns a pointer into path, not a copy, so it is valid only as long as path is. "/films/a.vob"
// gives "a.vob"; a path without a slash comes back whole.
const char* fileNamePart(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Some names, such as coded_rate, occur in both lists. They don't clash because writeStream() puts
// numbers and texts into separate objects.
void addVideoFacts(const VideoDecoder& d, StreamFacts* f) {
  f->numbers = {{"width", d.width()},
                {"height", d.height()},
                {"coded_rate", d.codedRate()},
                {"measured_rate", d.measuredRate()},
                {"detected_rate_index", d.detectedRateIndex()},
                {"display_aspect", d.displayAspect()}};
  f->texts = {{"size", d.sizeText()},         {"coded_rate", d.codedRateText()},
              {"measured_rate", d.measuredRateText()}, {"aspect", d.aspectText()},
              {"bitrate", d.bitrateText()},   {"structure", d.structureText()}};
}

void addAudioFacts(const RunAudio& a, StreamFacts* f) {
  f->numbers = {{"sample_rate", a.sampleRate()}};
  f->texts = {{"bitrate", a.bitrateText()}, {"channels", a.channelsText()}, {"sample_rate", a.sampleRateText()}};
}

void writeStream(JsonWriter& w, const StreamFacts& s) {
  w.beginObject();
  w.member("kind", s.video ? "video" : "audio");
  // The sub-stream id wins when there is one: AC-3 track 0x80 inside 0xBD is shown as "0x80",
  // while the two members below still give both ids.
  w.member("id", hexId(s.subStreamId ? s.subStreamId : s.streamId));
  w.member("stream_id", s.streamId);
  w.member("sub_stream_id", s.subStreamId);
  w.member("selected", s.selected);
  w.member("description", s.description);
  // Both objects are written even when empty, which is the case for streams that have no decoder
  // facts, so a reader always finds the keys.
  w.key("facts");
  w.beginObject();
  for (const auto& [name, number] : s.numbers) w.member(name, number);
  w.endObject();
  w.key("texts");
  w.beginObject();
  for (const auto& [name, text] : s.texts) w.member(name, text);
  w.endObject();
  w.endObject();
}

// Writes two members, "input" and "streams", into the object the caller has open. The branch for a
// missing input in runDocumentJson() must therefore null both.
void writeInput(JsonWriter& w, const InputFacts& in) {
  w.key("input");
  w.beginObject();
  w.member("file", in.file);
  w.member("size", in.bytes);
  w.member("layout", in.layout);
  w.key("volumes");
  w.beginArray();
  for (const auto& [name, bytes] : in.volumes) {
    w.beginObject();
    w.member("name", name);
    w.member("size", bytes);
    w.endObject();
  }
  w.endArray();
  w.endObject();
  w.key("streams");
  w.beginArray();
  for (const StreamFacts& s : in.streams) writeStream(w, s);
  w.endArray();
}

// Unlike the section writers, this one writes its own key. Stream id 0 stands for no such stream
// and gives null.
void writeStreamTimes(JsonWriter& w, const char* name, const StreamTimes& s, bool video) {
  w.key(name);
  if (s.streamId == 0) {
    w.null();
    return;
  }
  w.beginObject();
  w.member("id", hexId(s.subStreamId ? s.subStreamId : s.streamId));
  w.member("packets", s.packets);
  w.member("time_stamps", s.timeStamps);
  if (video) w.member("pictures", s.pictures);
  // Without any time stamp the first and last ticks mean nothing, so they become null rather than
  // a misleading 0.
  if (s.timeStamps > 0) {
    w.member("first", seconds(s.firstTicks));
    w.member("last", seconds(s.lastTicks));
  } else {
    w.memberNull("first");
    w.memberNull("last");
  }
  w.endObject();
}

// Expects the key to be written already. Ticks are converted to seconds throughout, so 13500000
// ticks appear as 0.5.
void writeTimeline(JsonWriter& w, const Timeline& t) {
  w.beginObject();
  w.member("bytes", t.bytes);
  w.member("start_byte", t.startBytes);
  w.member("packets", t.packets);
  w.key("breaks");
  w.beginArray();
  for (const ClockBreak& b : t.breaks) {
    w.beginObject();
    w.member("byte_offset", b.byteOffset);
    // The index is checked against the name list first, since a break may carry a volume number
    // that has no name.
    w.member("volume", b.volume >= 0 && b.volume < static_cast<int>(t.volumeNames.size()) ? t.volumeNames[b.volume]
                                                                                          : std::string());
    w.member("scr_before", seconds(b.scrBefore));
    w.member("scr_after", seconds(b.scrAfter));
    w.member("time", seconds(b.correctedTime));
    w.member("kind", clockBreakKindText(b.kind));
    w.endObject();
  }
  w.endArray();
  w.member("clock_end", seconds(t.clockEndTicks));
  w.member("duration", seconds(t.durationTicks));
  writeStreamTimes(w, "video", t.video, true);
  writeStreamTimes(w, "audio", t.audio, false);
  w.endObject();
}

// These names are values of the JSON document, separate from the wording in the text reports;
// changing one affects programs that read the document.
const char* lengthName(host::LengthBasis b) {
  switch (b) {
    case host::LengthBasis::FrameCount: return "frame count";
    case host::LengthBasis::TimeLine: return "time line";
    case host::LengthBasis::Unknown: break;
  }
  return "unknown";
}

const char* sizeName(host::SizeBasis b) {
  switch (b) {
    case host::SizeBasis::Exact: return "exact";
    case host::SizeBasis::BitRate: return "bit rate";
    case host::SizeBasis::TrialEncode: return "trial encode";
    case host::SizeBasis::None: break;
  }
  return "unknown";
}

// Kept as a fraction, such as "30000/1001", because a decimal number would lose the exact rate.
std::string rateName(int numerator, int denominator) {
  return std::to_string(numerator) + "/" + std::to_string(denominator);
}

void writePrediction(JsonWriter& w, const RunPlan& plan) {
  const host::RunPrediction& p = plan.prediction;
  w.beginObject();
  w.member("output", plan.outputFile);
  // The key is present either way; null means that no audio is copied to a file.
  if (plan.audioCopyFile.empty()) w.memberNull("audio_copy");
  else w.member("audio_copy", plan.audioCopyFile);
  w.member("frame_rate", rateName(p.timeBaseNumerator, p.timeBaseDenominator));
  w.member("length_from", lengthName(p.length));
  w.member("frames", p.frames);
  w.member("duration", seconds(p.durationTicks()));
  w.member("ends_with_input", p.endsWithInput);
  w.member("pictures_dropped", p.picturesDropped);
  w.member("frames_held", p.framesHeld);
  w.key("audio");
  if (p.audioDecoded) {
    w.beginObject();
    w.member("sample_rate", p.audioRateHz);
    w.member("sample_frames", p.audioSampleFrames);
    // Follows from the sample count, not from the video length: 2880000 sample frames at 48000 Hz
    // give 60 seconds. The cast prevents an integer division.
    w.member("duration", static_cast<double>(p.audioSampleFrames) / p.audioRateHz);
    w.endObject();
  } else {
    w.null();
  }
  const host::SizePrediction& s = p.size;
  w.key("size");
  w.beginObject();
  w.member("known", s.known);
  // Readers should test "known" first: the byte figures exist only when it is true, the note only
  // when it is false. Container and codec names follow in both cases.
  if (s.known) {
    w.member("bytes", s.totalBytes);
    w.member("video_bytes", s.videoBytes);
    w.member("video_from", sizeName(s.video));
    w.member("below_bit_rate", s.belowBitRate);
    w.member("audio_bytes", s.audioBytes);
    w.member("audio_exact", s.audioExact);
    w.member("container_bytes", s.containerBytes);
  } else {
    w.member("note", plan.sizeNote);
  }
  w.member("container", s.container);
  w.member("video_codec", s.videoCodec);
  w.member("audio_codec", s.audioCodec);
  w.endObject();
  w.endObject();
}

void writeReport(JsonWriter& w, const host::SyncReport& r, const std::vector<OutputFile>& outputs, bool cancelled) {
  w.beginObject();
  w.member("cancelled", cancelled);
  w.key("outputs");
  w.beginArray();
  for (const OutputFile& o : outputs) {
    w.beginObject();
    w.member("file", o.name);
    // An empty file has size 0 and is written as such; only a negative count, the mark for a
    // missing file, becomes null.
    if (o.bytes >= 0) w.member("size", o.bytes);
    else w.memberNull("size");
    w.endObject();
  }
  w.endArray();
  w.member("pictures_decoded", r.picturesDecoded);
  w.member("pictures_dropped", r.picturesDropped);
  w.member("frames_written", r.framesWritten);
  w.member("frames_held", r.framesHeld);
  w.member("video_duration", seconds(r.videoDurationTicks()));
  w.key("audio");
  if (r.audioDecoded) {
    w.beginObject();
    w.member("sample_rate", r.audioRateHz);
    w.member("sample_frames", r.audioSampleFrames);
    w.member("duration", seconds(r.audioDurationTicks()));
    // Audio minus video, so a positive figure means the sound runs longer than the pictures. The
    // text report uses the same sign.
    w.member("difference_ms", milliseconds(r.audioDurationTicks() - r.videoDurationTicks()), 3);
    w.endObject();
  } else {
    w.null();
  }
  w.key("gap");
  // Null says that no frame could be measured, which differs from a measured gap of 0.
  if (r.gapFrames > 0) {
    w.beginObject();
    w.member("frames_measured", r.gapFrames);
    w.member("largest_ms", milliseconds(r.largestGapTicks), 3);
    w.member("largest_at", seconds(r.largestGapAtTicks));
    w.member("last_ms", milliseconds(r.lastGapTicks), 3);
    w.endObject();
  } else {
    w.null();
  }
  w.key("damage");
  // Depends on whether damage was counted, not on whether there was any. A counted run without
  // damage thus writes its zeros here, while the text report leaves its damage line out.
  if (r.damage.counted) {
    w.beginObject();
    w.member("pictures_with_errors", r.damage.picturesWithErrors);
    w.member("concealed_macroblocks", r.damage.concealedMacroblocks);
    w.member("silenced_audio_frames", r.damage.silencedAudioFrames);
    w.member("repaired_time_stamp_steps", r.damage.repairedTimeStampSteps);
    w.endObject();
  } else {
    w.null();
  }
  w.endObject();
}

}  // namespace

std::string hexId(int id) {
  char text[16];
  // Only the low byte is kept, in two upper-case digits: 224 gives "0xE0" and 5 gives "0x05".
  std::snprintf(text, sizeof text, "0x%02X", id & 0xFF);
  return text;
}

// Copies everything into the result, so the facts don't depend on the input or the decoders
// afterwards.
InputFacts inputFactsOf(const std::string& path, const InputFile& input, bool mpeg2, const StreamList& list,
                        const VideoDecoder* video, const RunAudio* audio) {
  InputFacts f;
  f.file = path;
  f.bytes = input.totalSize();
  for (int i = 0; i < input.volumeCount(); ++i)
    f.volumes.emplace_back(fileNamePart(input.volume(i).name), input.volume(i).size);
  f.layout = mpeg2 ? "MPEG-2 program stream" : "MPEG-1 program stream";
  const StreamEntry* selectedVideo = list.video();
  const StreamEntry* selectedAudio = list.audio();
  for (const StreamEntry& e : list.videoStreams) {
    StreamFacts s;
    s.video = true;
    s.streamId = e.streamId;
    s.description = e.description;
    // Selection is decided by address, not by id. The loop must go over references, since a copied
    // entry would never equal the pointer taken from the list.
    s.selected = &e == selectedVideo;
    // The decoder describes the selected stream only, so its figures must not be attached to any
    // other entry.
    if (s.selected && video) addVideoFacts(*video, &s);
    f.streams.push_back(std::move(s));
  }
  for (const StreamEntry& e : list.audioStreams) {
    StreamFacts s;
    s.streamId = e.streamId;
    // The sub-stream id is passed on for AC-3 only; for other audio it is set to 0, which makes
    // writeStream() show the stream id.
    s.subStreamId = e.isAc3() ? e.subStreamId : 0;
    s.description = e.description;
    s.selected = &e == selectedAudio;
    if (s.selected && audio) addAudioFacts(*audio, &s);
    f.streams.push_back(std::move(s));
  }
  return f;
}

// The five top-level keys, from "input" to "report", are present in every document, with null for
// what was not worked out. The pointers in d are only read during the call and stay the caller's.
std::string runDocumentJson(const RunDocument& d) {
  JsonWriter w;
  w.beginObject();
  if (d.input) {
    writeInput(w, *d.input);
  } else {
    w.memberNull("input");
    w.memberNull("streams");
  }
  w.key("timeline");
  if (d.timeline) writeTimeline(w, *d.timeline);
  else w.null();
  w.key("prediction");
  if (d.plan) writePrediction(w, *d.plan);
  else w.null();
  w.key("report");
  // The output files and the cancelled flag are written inside the report, so without a report
  // they don't appear.
  if (d.report) writeReport(w, *d.report, d.outputs, d.cancelled);
  else w.null();
  w.endObject();
  return w.text();
}

}  // namespace quarn
