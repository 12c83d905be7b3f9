// FFmpeg-based encoding and muxing for the output plug-ins.
#include "plugins/common/Encoder.h"

#include "plugins/common/Bgr0ToYuv420.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <sched.h>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace quarn::plugins {
namespace {

std::string ffError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The encoder's pixel format for our BGR0 input: BGR0 itself when the codec
// takes it (lossless codecs keep the pixels exactly), else the format named
// for the codec, else the codec's first.
AVPixelFormat choosePixelFormat(const AVCodec* codec) {
  static const AVPixelFormat preferred[] = {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P,
                                            AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_BGR24};
  if (!codec->pix_fmts) return AV_PIX_FMT_YUV420P;
  for (AVPixelFormat want : preferred)
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == want) return want;
  return codec->pix_fmts[0];
}

bool codecTakesRate(const AVCodec* codec, int rate) {
  if (!codec->supported_samplerates) return true;
  for (const int* r = codec->supported_samplerates; *r; ++r)
    if (*r == rate) return true;
  return false;
}

// The codec's supported rate nearest to the wanted one.
int nearestRate(const AVCodec* codec, int rate) {
  if (!codec->supported_samplerates) return rate;
  int best = codec->supported_samplerates[0];
  for (const int* r = codec->supported_samplerates; *r; ++r)
    if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
  return best;
}

AVSampleFormat chooseSampleFormat(const AVCodec* codec) {
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_S16) return AV_SAMPLE_FMT_S16;
  return codec->sample_fmts[0];
}

int usableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// Codec threads when "automatic" is asked for. FFmpeg's MPEG-1, MPEG-2 and
// MPEG-4 encoders thread by slices: every picture wakes each of their
// threads, which for small pictures costs more processor time than it saves
// (a third more on a 352 x 288 run), while the host keeps other processors
// busy decoding, converting and resizing. They get one thread per 900
// macroblocks (one up to a DVD's size, four at 1280 x 720), at most half
// the processors this process may use. Other codecs keep FFmpeg's choice.
int automaticThreads(const AVCodec* codec, int width, int height) {
  if (codec->id != AV_CODEC_ID_MPEG1VIDEO && codec->id != AV_CODEC_ID_MPEG2VIDEO &&
      codec->id != AV_CODEC_ID_MPEG4)
    return 0;
  const int macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
  return std::clamp(macroblocks / 900, 1, std::max(1, usableProcessors() / 2));
}

}  // namespace

// Work handed to the encoding thread: a reference to a converted picture,
// or a copy of one blip of PCM (the host's buffers are only lent).
struct EncodeJob {
  AVFrame* picture = nullptr;  // holds a reference while queued
  bool audio = false;
  std::vector<int16_t> pcm;    // capacity kept from job to job
};

struct Encoder::State {
  EncoderConfig config;
  std::mutex errorMutex;
  std::string error;
  std::atomic<bool> failed{false};

  AVFormatContext* format = nullptr;
  bool fileOpen = false;
  bool headerWritten = false;
  bool closed = true;

  AVCodecContext* video = nullptr;
  AVStream* videoStream = nullptr;
  // Limited-range 4:2:0 (what most encoders take) is converted by our own
  // converter; any other pixel format goes through swscale.
  bool ownConverter = false;
  Bgr0ToYuv420 yuv420;
  SwsContext* scaler = nullptr;
  // Frames handed to an encoder may stay referenced by it (B pictures,
  // look-ahead); a small ring is reused so that no frame is allocated per
  // picture once the ring covers the encoder's delay.
  std::vector<AVFrame*> pictures;
  int64_t videoPts = 0;

  AVCodecContext* audio = nullptr;
  AVStream* audioStream = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  std::vector<AVFrame*> sampleFrames;  // ring, as for pictures
  int audioFrameSamples = 0;  // samples per encoder frame; 0 = any count
  int audioChunkSamples = 0;  // samples per frame handed to the encoder (at most)
  uint8_t** converted = nullptr;  // resampler output, grown as needed
  int convertedSamples = 0;       // capacity of converted, sample frames
  int64_t audioPts = 0;       // in output samples

  AVPacket* packet = nullptr;

  // Encoding on a thread of its own (unless one encoder thread was asked
  // for): the caller's thread converts each picture and queues it, the
  // encoding thread runs the codecs and the muxer, so that the host decodes
  // the next picture meanwhile. Until close() has joined the thread, the
  // codecs, muxer, FIFO and resampler are the thread's alone.
  static constexpr int kQueuedJobs = 3;
  bool threaded = false;
  std::thread encoding;
  std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::deque<EncodeJob*> pending;     // queued or being encoded, in order
  std::vector<EncodeJob*> idleJobs;
  std::vector<std::unique_ptr<EncodeJob>> jobs;
  bool stopping = false;

  bool fail(const std::string& text) {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (!failed) error = text;
    failed = true;
    return false;
  }
  bool fail(const std::string& text, int code) { return fail(text + ": " + ffError(code)); }

  bool openVideo();
  bool openAudio();
  AVFrame* writablePicture();
  AVFrame* writableSamples();
  bool convertAudio(const uint8_t* const* in, int inSamples);
  bool drain(AVCodecContext* codec, AVStream* stream);
  bool encodeVideo(AVFrame* frame);
  bool encodeAudio(AVFrame* frame);
  bool pumpAudio(bool flushing);
  bool encodePcm(const int16_t* pcm, size_t bytes);
  bool startThread();
  EncodeJob* idleJob();
  void queue(EncodeJob* job);
  void encodingLoop();
  void stopThread();
  void release();
};

bool Encoder::State::startThread() {
  for (int i = 0; i < kQueuedJobs; ++i) {
    auto job = std::make_unique<EncodeJob>();
    job->picture = av_frame_alloc();
    if (!job->picture) return false;
    idleJobs.push_back(job.get());
    jobs.push_back(std::move(job));
  }
  stopping = false;
  encoding = std::thread([this] { encodingLoop(); });
  threaded = true;
  return true;
}

// A job the encoding thread is done with; waits while all are queued.
EncodeJob* Encoder::State::idleJob() {
  std::unique_lock<std::mutex> lock(queueMutex);
  queueChanged.wait(lock, [this] { return !idleJobs.empty(); });
  EncodeJob* job = idleJobs.back();
  idleJobs.pop_back();
  return job;
}

void Encoder::State::queue(EncodeJob* job) {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    pending.push_back(job);
  }
  queueChanged.notify_all();
}

void Encoder::State::encodingLoop() {
  for (;;) {
    EncodeJob* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      queueChanged.wait(lock, [this] { return !pending.empty() || stopping; });
      if (pending.empty()) return;
      job = pending.front();
    }
    // After a failure the queue is still emptied, so the caller never waits.
    if (!failed) {
      if (job->audio) encodePcm(job->pcm.data(), job->pcm.size() * sizeof(int16_t));
      else encodeVideo(job->picture);
    }
    av_frame_unref(job->picture);
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      pending.pop_front();
      idleJobs.push_back(job);
    }
    queueChanged.notify_all();
  }
}

// Lets the encoding thread finish what is queued and joins it.
void Encoder::State::stopThread() {
  if (encoding.joinable()) {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      stopping = true;
    }
    queueChanged.notify_all();
    encoding.join();
  }
  threaded = false;
  for (auto& job : jobs) av_frame_free(&job->picture);
  jobs.clear();
  idleJobs.clear();
  pending.clear();
}

bool Encoder::State::openVideo() {
  const AVCodec* codec = avcodec_find_encoder_by_name(config.videoCodec.c_str());
  if (!codec) return fail("The video encoder \"" + config.videoCodec + "\" is not available");
  videoStream = avformat_new_stream(format, nullptr);
  video = avcodec_alloc_context3(codec);
  if (!videoStream || !video) return fail("Out of memory");

  video->pix_fmt = config.pixelFormat.empty() ? choosePixelFormat(codec) : av_get_pix_fmt(config.pixelFormat.c_str());
  if (video->pix_fmt == AV_PIX_FMT_NONE) return fail("The pixel format \"" + config.pixelFormat + "\" is not known");
  // Subsampled chroma needs whole chroma samples: an odd last column or row
  // is left out rather than scaling the picture.
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(video->pix_fmt);
  const int xMask = layout ? (1 << layout->log2_chroma_w) - 1 : 0;
  const int yMask = layout ? (1 << layout->log2_chroma_h) - 1 : 0;
  video->width = config.width & ~xMask;
  video->height = config.height & ~yMask;
  if (video->width <= 0 || video->height <= 0) return fail("The frame size is too small for the video encoder");
  video->time_base = AVRational{config.rateDen, config.rateNum};
  video->framerate = AVRational{config.rateNum, config.rateDen};
  video->sample_aspect_ratio = AVRational{1, 1};
  video->thread_count = config.threads > 0 ? config.threads : automaticThreads(codec, video->width, video->height);
  if (video->pix_fmt == AV_PIX_FMT_YUVJ420P) video->color_range = AVCOL_RANGE_JPEG;
  if (config.gopFrames > 0) video->gop_size = config.gopFrames;
  if (config.bFrames >= 0) video->max_b_frames = config.bFrames;

  const bool mpegVideo = codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO;
  if (config.videoBitsPerSecond > 0) {
    video->bit_rate = config.videoBitsPerSecond;
    if (codec->id == AV_CODEC_ID_H264) {
      // libx264 in ABR mode; a loose VBV keeps players' buffers sane.
      video->rc_max_rate = config.videoBitsPerSecond * 2;
      video->rc_buffer_size = static_cast<int>(config.videoBitsPerSecond * 2);
    }
  } else if (config.videoQuality > 0) {
    if (codec->id == AV_CODEC_ID_H264) {
      av_opt_set_double(video->priv_data, "crf", config.videoQuality, 0);
    } else {
      video->flags |= AV_CODEC_FLAG_QSCALE;
      video->global_quality = FF_QP2LAMBDA * config.videoQuality;
    }
  }
  if (codec->id == AV_CODEC_ID_H264) av_opt_set(video->priv_data, "preset", "veryfast", 0);
  if (mpegVideo) {
    // Program-stream players need the video buffer size in the sequence
    // header; DVD players also the DVD's maximum rate.
    if (config.dvdVideo) {
      video->rc_max_rate = 9000000;
      video->rc_buffer_size = 224 * 1024 * 8;
      video->rc_min_rate = 0;
    } else {
      // The encoder wants a peak rate with the buffer size.
      const int64_t bits = std::clamp<int64_t>(video->bit_rate, 327680, 1835008);
      video->rc_buffer_size = static_cast<int>(bits);
      video->rc_max_rate = video->bit_rate * 2;
    }
  }
  if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  int rc = avcodec_open2(video, codec, nullptr);
  if (rc < 0) return fail("The video encoder could not be set up", rc);
  rc = avcodec_parameters_from_context(videoStream->codecpar, video);
  if (rc < 0) return fail("The video stream could not be set up", rc);
  videoStream->time_base = video->time_base;
  videoStream->avg_frame_rate = video->framerate;
  videoStream->r_frame_rate = video->framerate;

  // The encoder's buffer facts go onto the stream, where the MPEG muxers
  // look for them.
  for (int i = 0; i < video->nb_coded_side_data; ++i) {
    const AVPacketSideData& side = video->coded_side_data[i];
    if (side.type != AV_PKT_DATA_CPB_PROPERTIES) continue;
    uint8_t* copy = av_stream_new_side_data(videoStream, side.type, side.size);
    if (copy) std::memcpy(copy, side.data, side.size);
  }

  if (!writablePicture()) return fail("Out of memory");

  ownConverter = video->pix_fmt == AV_PIX_FMT_YUV420P;
  if (ownConverter) {
    yuv420.setup(video->width, video->height);
    return true;
  }
  const int dstRange = video->pix_fmt == AV_PIX_FMT_YUVJ420P ? 1 : 0;
  scaler = sws_getContext(video->width, video->height, AV_PIX_FMT_BGR0, video->width, video->height,
                          video->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler) return fail("The picture converter could not be set up");
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(scaler, coefficients, 1, coefficients, dstRange, 0, 1 << 16, 1 << 16);
  return true;
}

bool Encoder::State::openAudio() {
  const AVCodec* codec = avcodec_find_encoder_by_name(config.audioCodec.c_str());
  if (!codec) return fail("The audio encoder \"" + config.audioCodec + "\" is not available");
  if (config.inputSampleRate <= 0) return fail("The audio sample rate is not valid");
  audioStream = avformat_new_stream(format, nullptr);
  audio = avcodec_alloc_context3(codec);
  if (!audioStream || !audio) return fail("Out of memory");

  int rate = config.outputSampleRate > 0 ? config.outputSampleRate : config.inputSampleRate;
  if (!codecTakesRate(codec, rate)) rate = nearestRate(codec, rate);
  audio->sample_rate = rate;
  audio->sample_fmt = chooseSampleFormat(codec);
  av_channel_layout_default(&audio->ch_layout, 2);
  audio->time_base = AVRational{1, rate};
  if (config.audioBitsPerSecond > 0) audio->bit_rate = config.audioBitsPerSecond;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

  int rc = avcodec_open2(audio, codec, nullptr);
  if (rc < 0) return fail("The audio encoder could not be set up", rc);
  rc = avcodec_parameters_from_context(audioStream->codecpar, audio);
  if (rc < 0) return fail("The audio stream could not be set up", rc);
  audioStream->time_base = audio->time_base;

  const bool variable = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || audio->frame_size == 0;
  audioFrameSamples = variable ? 0 : audio->frame_size;

  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  rc = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, rate, &stereo,
                           AV_SAMPLE_FMT_S16, config.inputSampleRate, 0, nullptr);
  if (rc < 0 || swr_init(resampler) < 0) return fail("The audio converter could not be set up");

  audioChunkSamples = audioFrameSamples ? audioFrameSamples : 4096;
  fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, std::max(rate, 4096));
  if (!fifo || !writableSamples() || !convertAudio(nullptr, 0)) return fail("Out of memory");
  return true;
}

namespace {

// A frame of the ring that no encoder references any more, or a new one
// made by allocate (the ring grows up to 16 frames).
template <typename Allocate>
AVFrame* reuseOrAdd(std::vector<AVFrame*>& ring, Allocate allocate) {
  for (AVFrame* f : ring)
    if (av_frame_is_writable(f)) return f;
  if (ring.size() >= 16) return av_frame_make_writable(ring.front()) >= 0 ? ring.front() : nullptr;
  AVFrame* f = av_frame_alloc();
  if (!f || !allocate(f)) {
    av_frame_free(&f);
    return nullptr;
  }
  ring.push_back(f);
  return f;
}

}  // namespace

AVFrame* Encoder::State::writablePicture() {
  return reuseOrAdd(pictures, [this](AVFrame* f) {
    f->format = video->pix_fmt;
    f->width = video->width;
    f->height = video->height;
    f->color_range = video->color_range;
    return av_frame_get_buffer(f, 0) >= 0;
  });
}

AVFrame* Encoder::State::writableSamples() {
  AVFrame* f = reuseOrAdd(sampleFrames, [this](AVFrame* frame) {
    frame->format = audio->sample_fmt;
    frame->sample_rate = audio->sample_rate;
    frame->nb_samples = audioChunkSamples;
    return av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
  });
  if (f) f->nb_samples = audioChunkSamples;
  return f;
}

// Resamples inSamples stereo S16 frames (null: the resampler's delayed
// rest) into the FIFO, through a scratch buffer that only grows.
bool Encoder::State::convertAudio(const uint8_t* const* in, int inSamples) {
  const int outMax = swr_get_out_samples(resampler, inSamples);
  if (outMax < 0) return false;
  if (outMax > convertedSamples || !converted) {
    if (converted) av_freep(&converted[0]);
    av_freep(&converted);
    convertedSamples = std::max(outMax, 8192);
    if (av_samples_alloc_array_and_samples(&converted, nullptr, 2, convertedSamples, audio->sample_fmt, 0) < 0) {
      convertedSamples = 0;
      return false;
    }
  }
  if (!in && inSamples == 0 && outMax == 0) return true;
  const int got = swr_convert(resampler, converted, convertedSamples, const_cast<const uint8_t**>(in), inSamples);
  if (got < 0) return false;
  return av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), got) >= got;
}

bool Encoder::State::drain(AVCodecContext* codec, AVStream* stream) {
  for (;;) {
    int rc = avcodec_receive_packet(codec, packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return fail("Encoding failed", rc);
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    rc = av_interleaved_write_frame(format, packet);
    if (rc < 0) return fail("Writing to \"" + config.path + "\" failed", rc);
  }
}

bool Encoder::State::encodeVideo(AVFrame* frame) {
  int rc = avcodec_send_frame(video, frame);
  if (rc < 0 && rc != AVERROR_EOF) return fail("Video encoding failed", rc);
  return drain(video, videoStream);
}

bool Encoder::State::encodeAudio(AVFrame* frame) {
  int rc = avcodec_send_frame(audio, frame);
  if (rc < 0 && rc != AVERROR_EOF) return fail("Audio encoding failed", rc);
  return drain(audio, audioStream);
}

// Hands the encoder every whole frame in the FIFO; when flushing also the
// rest, padded with silence where the codec needs whole frames.
bool Encoder::State::pumpAudio(bool flushing) {
  for (;;) {
    int have = av_audio_fifo_size(fifo);
    if (have == 0) return true;
    const int take = audioFrameSamples ? audioFrameSamples : std::min(have, audioChunkSamples);
    if (have < take && !flushing) return true;
    AVFrame* samples = writableSamples();
    if (!samples) return fail("Out of memory");
    samples->nb_samples = take;
    int got = av_audio_fifo_read(fifo, reinterpret_cast<void**>(samples->data), std::min(have, take));
    if (got < take)
      av_samples_set_silence(samples->data, got, take - got, 2, audio->sample_fmt);
    samples->pts = audioPts;
    audioPts += take;
    if (!encodeAudio(samples)) return false;
  }
}

void Encoder::State::release() {
  stopThread();
  sws_freeContext(scaler);
  scaler = nullptr;
  ownConverter = false;
  swr_free(&resampler);
  if (fifo) av_audio_fifo_free(fifo);
  fifo = nullptr;
  for (AVFrame*& f : pictures) av_frame_free(&f);
  pictures.clear();
  for (AVFrame*& f : sampleFrames) av_frame_free(&f);
  sampleFrames.clear();
  if (converted) av_freep(&converted[0]);
  av_freep(&converted);
  convertedSamples = 0;
  av_packet_free(&packet);
  avcodec_free_context(&video);
  avcodec_free_context(&audio);
  if (format) {
    if (fileOpen) avio_closep(&format->pb);
    avformat_free_context(format);
  }
  format = nullptr;
  fileOpen = false;
  headerWritten = false;
  videoStream = audioStream = nullptr;
}

Encoder::Encoder() : s_(std::make_unique<State>()) {}

Encoder::~Encoder() { close(); }

bool Encoder::open(const EncoderConfig& config) {
  close();
  State& s = *s_;
  s.config = config;
  s.error.clear();
  s.failed = false;
  s.videoPts = s.audioPts = 0;
  s.closed = false;

  bool ok = [&] {
    if (config.width <= 0 || config.height <= 0 || config.rateNum <= 0 || config.rateDen <= 0)
      return s.fail("The frame size or frame rate is not valid");
    const AVOutputFormat* muxer = av_guess_format(config.muxer.c_str(), nullptr, nullptr);
    if (!muxer) return s.fail("The file format \"" + config.muxer + "\" is not available");
    int rc = avformat_alloc_output_context2(&s.format, muxer, nullptr, config.path.c_str());
    if (rc < 0 || !s.format) return s.fail("The file format could not be set up", rc);
    s.packet = av_packet_alloc();
    if (!s.packet) return s.fail("Out of memory");
    if (!s.openVideo()) return false;
    if (config.audio && !s.openAudio()) return false;
    if (config.muxer == "dvd") {
      av_opt_set_int(s.format, "packetsize", 2048, AV_OPT_SEARCH_CHILDREN);
      av_opt_set_int(s.format, "muxrate", 10080000, AV_OPT_SEARCH_CHILDREN);
    }
    if (!(s.format->oformat->flags & AVFMT_NOFILE)) {
      rc = avio_open(&s.format->pb, config.path.c_str(), AVIO_FLAG_WRITE);
      if (rc < 0) return s.fail("The output file \"" + config.path + "\" could not be created", rc);
      s.fileOpen = true;
    }
    rc = avformat_write_header(s.format, nullptr);
    if (rc < 0) return s.fail("Writing to \"" + config.path + "\" failed", rc);
    s.headerWritten = true;
    if (config.threads != 1 && !s.startThread()) return s.fail("Out of memory");
    return true;
  }();
  if (!ok) {
    s.release();
    s.closed = true;
  }
  return ok;
}

bool Encoder::writeFrame(const uint8_t* firstRow, int rowBytes) {
  State& s = *s_;
  if (s.closed || s.failed) return false;
  if (!firstRow || rowBytes < s.config.width * 4) return s.fail("The frame handed over is not valid");
  // With the encoding thread: a job slot first (it waits while the thread is
  // behind), so that the pictures it has finished with are seen as free.
  EncodeJob* job = s.threaded ? s.idleJob() : nullptr;
  AVFrame* picture = s.writablePicture();
  if (!picture || (job && av_frame_ref(job->picture, picture) < 0)) {
    s.fail("Out of memory");
    if (job) s.queue(job);  // skipped by the encoding thread, which sees the failure
    return false;
  }
  // Bottom-up rows: start at the top row (stored last) and step backwards.
  const uint8_t* top = firstRow + static_cast<ptrdiff_t>(s.config.height - 1) * rowBytes;
  if (s.ownConverter) {
    s.yuv420.convert(top, -static_cast<ptrdiff_t>(rowBytes), picture->data[0], picture->linesize[0],
                     picture->data[1], picture->linesize[1], picture->data[2], picture->linesize[2]);
  } else {
    const uint8_t* planes[1] = {top};
    const int strides[1] = {-rowBytes};
    sws_scale(s.scaler, planes, strides, 0, s.video->height, picture->data, picture->linesize);
  }
  picture->pts = s.videoPts++;
  if (!job) return s.encodeVideo(picture);
  // The job's reference (taken above) keeps the ring from reusing the
  // picture until the encoding thread has handed it to the codec.
  job->audio = false;
  job->picture->pts = picture->pts;
  s.queue(job);
  return !s.failed;
}

bool Encoder::writeAudio(const int16_t* pcm, size_t bytes) {
  State& s = *s_;
  if (s.closed || s.failed) return false;
  if (!s.audio) return true;
  if (!pcm || bytes < 4) return true;
  if (!s.threaded) return s.encodePcm(pcm, bytes);
  EncodeJob* job = s.idleJob();
  job->audio = true;
  job->pcm.assign(pcm, pcm + (bytes / 4) * 2);
  s.queue(job);
  return !s.failed;
}

bool Encoder::State::encodePcm(const int16_t* pcm, size_t bytes) {
  const int inSamples = static_cast<int>(bytes / 4);
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(pcm)};
  if (!convertAudio(in, inSamples)) return fail("Audio conversion failed");
  return pumpAudio(false);
}

bool Encoder::close() {
  State& s = *s_;
  if (s.closed) return !s.failed;
  s.closed = true;
  s.stopThread();  // what is queued is encoded first
  if (s.headerWritten) {
    bool ok = !s.failed;
    if (ok && s.audio) {
      // The resampler's delayed samples, then the partial last frame.
      ok = s.convertAudio(nullptr, 0) || s.fail("Audio conversion failed");
      ok = ok && s.pumpAudio(true) && s.encodeAudio(nullptr);
    }
    ok = ok && s.encodeVideo(nullptr);
    // The trailer (index, final sizes) even after a failure: what was
    // written stays playable when the output can still take it.
    int rc = av_write_trailer(s.format);
    if (ok && rc < 0) s.fail("Writing to \"" + s.config.path + "\" failed", rc);
  }
  if (s.fileOpen && s.format && s.format->pb) {
    avio_flush(s.format->pb);
    if (s.format->pb->error < 0) s.fail("Writing to \"" + s.config.path + "\" failed", s.format->pb->error);
    int rc = avio_closep(&s.format->pb);
    if (rc < 0) s.fail("Closing \"" + s.config.path + "\" failed", rc);
    s.fileOpen = false;
  }
  s.release();
  return !s.failed;
}

bool Encoder::isOpen() const { return !s_->closed; }
const std::string& Encoder::error() const { return s_->error; }
int64_t Encoder::framesWritten() const { return s_->videoPts; }

}  // namespace quarn::plugins
