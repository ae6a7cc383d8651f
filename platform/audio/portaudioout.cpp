// The default sound device through PortAudio. PortAudio is initialised on
// the first start and terminated with the last output object; a machine
// without a usable device gets the null output's pace instead, so the
// producer's queue drains as it would on a sound card.
#include <portaudio.h>

#include <mutex>

#include "base/levellog.h"
#include "platform/audio/audioout.h"

namespace {

// One lock for all outputs, because PortAudio's own calls are not thread-safe. It is not
// recursive: code holding it must not call stopAtOnce while a stream is open.
std::mutex& paLock() {
  static std::mutex m;
  return m;
}

class SystemAudioOutput : public AudioOutput {
 public:
  ~SystemAudioOutput() override {
    // Comes before the lock, which stopAtOnce takes itself, and before Pa_Terminate, so the
    // callback no longer uses this object when it goes away.
    stopAtOnce();
    std::lock_guard<std::mutex> lk(paLock());
    if (initialised_) Pa_Terminate();
  }

  int start() override {
    if (running()) return 0;
    if (openDevice() == 0) return 0;
    fallback_ = std::make_unique<NullAudioOutput>(NullAudioOutput::Pace::RealTime);
    fallback_->setFrameRate(frameRate());
    fallback_->setBufferFrames(bufferFrames());
    // The fallback pulls through this object's render, so the fill and volume set here apply. Its
    // own volume stays at full, which avoids scaling twice, and true is right even for silence,
    // since render has already written the zeros.
    fallback_->setFill([this](int16_t* out, size_t frames) {
      render(out, frames);
      return true;
    });
    return fallback_->start();
  }

  void stopAtOnce() override {
    if (stream_) {
      std::lock_guard<std::mutex> lk(paLock());
      // Abort drops the queued buffers, where a normal stop would play them out first.
      Pa_AbortStream(stream_);
      Pa_CloseStream(stream_);
      stream_ = nullptr;
    }
    if (fallback_) {
      fallback_->stopAtOnce();
      fallback_.reset();
    }
  }

  bool running() const override { return stream_ != nullptr || (fallback_ && fallback_->running()); }

 private:
  static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* user) {
    static_cast<SystemAudioOutput*>(user)->render(static_cast<int16_t*>(output), size_t(frames));
    // Continuing even when render gave silence keeps the stream open, so a paused producer can
    // resume.
    return paContinue;
  }

  int openDevice() {
    std::lock_guard<std::mutex> lk(paLock());
    // Stays set after a later step fails, so another start does not initialise again and the
    // destructor's single Pa_Terminate matches.
    if (!initialised_) {
      if (Pa_Initialize() != paNoError) return -1;
      initialised_ = true;
    }
    if (Pa_GetDefaultOutputDevice() == paNoDevice) return -1;
    PaStream* s = nullptr;
    PaError e = Pa_OpenDefaultStream(&s, 0, 1, paInt16, double(frameRate()), (unsigned long)bufferFrames(),
                                     &SystemAudioOutput::callback, this);
    if (e != paNoError) {
      mainLevelLog().traceLog("AudioOutput Pa_OpenDefaultStream()", Pa_GetErrorText(e), 1);
      return -1;
    }
    if ((e = Pa_StartStream(s)) != paNoError) {
      mainLevelLog().traceLog("AudioOutput Pa_StartStream()", Pa_GetErrorText(e), 1);
      Pa_CloseStream(s);
      return -1;
    }
    // Stored only once the stream runs; the failure paths leave it null, and start then takes the
    // fallback.
    stream_ = s;
    return 0;
  }

  bool initialised_ = false;
  PaStream* stream_ = nullptr;
  std::unique_ptr<NullAudioOutput> fallback_;
};

}  // namespace

namespace {
std::mutex& factoryLock() {
  static std::mutex m;
  return m;
}
// Callers hold factoryLock while they use the reference.
AudioOutputFactory& factory() {
  static AudioOutputFactory f;
  return f;
}
}  // namespace

AudioOutputFactory setAudioOutputFactory(AudioOutputFactory f) {
  std::lock_guard<std::mutex> lk(factoryLock());
  std::swap(factory(), f);
  // After the swap f holds the previous factory.
  return f;
}

std::unique_ptr<AudioOutput> makeSystemAudioOutput() {
  {
    std::lock_guard<std::mutex> lk(factoryLock());
    // The factory runs with the lock held, so it must not call makeSystemAudioOutput or
    // setAudioOutputFactory itself.
    if (factory()) return factory()();
  }
  return std::make_unique<SystemAudioOutput>();
}
