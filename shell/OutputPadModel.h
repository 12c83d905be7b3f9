// The Output Pad without widgets: one picture from the middle of the open
// video, the pipeline run on it with the Options sheet's working copy at
// every change, the ten minus/plus pairs validated by the picture checks,
// the "&Crop" and "&Letterbox" boxes, "&Reset settings", and what the
// preview window shows.
//
// The picture lives in padSourceFrame and the preview in padOutputFrame,
// over two buffers of the largest frame that the model owns from open() to
// close(). Refreshes use the process-wide pipeline and resize engine, so no
// run or playback may go on meanwhile (the pad is modal and runs are started
// only from the main window). Ownership: the record and the decoder are the
// caller's and must outlive the model. Thread: UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "postproc/PostProcess.h"

namespace quarn {

class VideoDecoder;

// The minus and plus buttons, in the pad's order.
enum class PadButton {
  CropTopMinus, CropTopPlus, CropHeightMinus, CropHeightPlus,
  CropLeftMinus, CropLeftPlus, CropWidthMinus, CropWidthPlus,
  OutputWidthMinus, OutputWidthPlus, OutputHeightMinus, OutputHeightPlus,
  LetterboxTopMinus, LetterboxTopPlus, LetterboxBottomMinus, LetterboxBottomPlus,
  LetterboxLeftMinus, LetterboxLeftPlus, LetterboxRightMinus, LetterboxRightPlus,
};
inline constexpr int kPadButtonCount = 20;

// The field of the record a button changes and its step.
struct PadStep {
  int32_t PostProcessParams::*field;
  int32_t step;
  bool cropButton;
};
PadStep padStepOf(PadButton button);

class OutputPadModel {
public:
  enum class State {
    Closed,     // before open() and after close()
    Ready,      // the picture is decoded, the preview shows it
    NoVideo,    // no file is open
    NoMemory,   // the picture buffers could not be had
    NoPicture,  // the video gave no picture
  };

  // video may be null (no file open). idctChoice: the stored iDCT choice.
  OutputPadModel(PostProcessParams& record, VideoDecoder* video, int idctChoice);
  ~OutputPadModel();
  OutputPadModel(const OutputPadModel&) = delete;
  OutputPadModel& operator=(const OutputPadModel&) = delete;

  // Allocates the buffers, decodes the picture from the middle of the input
  // (from its start when the second half holds none), takes its display
  // aspect into the record and refreshes.
  State open();
  // Frees the buffers.
  void close();
  State state() const { return state_; }
  // Why the controls are disabled; empty when Ready.
  std::string statusText() const;

  // The check boxes, the step buttons and "&Reset settings" work only when
  // Ready; the crop buttons only while cropping is on.
  bool controlsEnabled() const { return state_ == State::Ready; }
  bool cropButtonsEnabled() const { return controlsEnabled() && record_.cropOn != 0; }
  bool cropOn() const { return record_.cropOn != 0; }
  bool letterboxOn() const { return record_.letterboxOn != 0; }

  // adjustAndRefresh: the step is kept and the preview redrawn when the
  // checks accept the record, else the step is undone and the preview stays
  // (the checks' lowering of the crop size to the output size stays in both
  // cases). False when refused or disabled.
  bool press(PadButton button);
  // "&Crop": on, the crop window becomes the whole output frame. Refreshes.
  void setCropOn(bool on);
  // "&Letterbox": on with no positive bar sets all four to 0. Refreshes.
  void setLetterboxOn(bool on);
  // Crop and letterbox off, the crop window and the output size the decoded
  // picture's size, bars 0. Refreshes.
  void resetSettings();

  // ---- the preview ----
  int frameWidth() const;   // crop size with cropping on, else output size
  int frameHeight() const;
  // The frame's bottom row; rows of frameWidth() x 4 bytes going up. Null
  // unless Ready with a frame size the buffers hold.
  const uint8_t* frameBottomRow() const;
  std::string sizeLabel() const;        // "%d x %d" of the frame
  std::string topOffsetLabel() const;   // "top offset: %d" with cropping on, else ""
  std::string leftOffsetLabel() const;  // "left offset: %d" with cropping on, else ""
  int refreshCount() const { return refreshes_; }
  int pictureWidth() const { return pictureWidth_; }
  int pictureHeight() const { return pictureHeight_; }

private:
  struct Buffer;
  bool decodePicture();
  bool decodeAt(int64_t positionBytes);
  void refresh();

  PostProcessParams& record_;
  VideoDecoder* video_;
  int idctChoice_;
  State state_ = State::Closed;
  std::unique_ptr<Buffer> source_, output_;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int refreshes_ = 0;
  bool frameShown_ = false;  // the last refresh left a frame in padOutputFrame
};

}  // namespace quarn
