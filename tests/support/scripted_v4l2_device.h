#pragma once
// A V4L2 device whose answers the test scripts: its inputs (then EINVAL, as drivers end
// the list), the input it shows, the standard it detects, and the error each request
// gives (EBUSY, ENODEV, EINVAL, ENOTTY, ...). It records the inputs and standards set.
// Every device made from one script shares it, so a test can change the answers while
// the station holds a device of its own; any thread.

#include "ostrevo/capture/v4l2/v4l2_device.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class V4l2Script {
public:
    struct Input {
        std::string name;
        uint32_t type = V4L2_INPUT_TYPE_CAMERA;
    };

    void SetInputs(std::vector<Input> inputs) { With([&] { inputs_ = std::move(inputs); }); }
    // Every request of this kind answers the error (0: it succeeds).
    void FailEnumerate(int error) { With([&] { enumerateError_ = error; }); }
    void FailSetInput(int error) { With([&] { setInputError_ = error; }); }
    void FailGetInput(int error) { With([&] { getInputError_ = error; }); }
    void FailQueryStandard(int error) { With([&] { queryError_ = error; }); }
    void FailRequestBuffers(int error) { With([&] { requestBuffersError_ = error; }); }
    // The input the card shows, and the standards it detects on it.
    void ShowInput(int index) { With([&] { current_ = index; }); }
    void Detect(v4l2_std_id standards) { With([&] { detected_ = standards; }); }

    std::vector<int> InputsSet() const
    {
        std::lock_guard lock(mutex_);
        return inputsSet_;
    }
    std::vector<v4l2_std_id> StandardsSet() const
    {
        std::lock_guard lock(mutex_);
        return standardsSet_;
    }

private:
    friend class ScriptedV4l2Device;

    template <typename F>
    void With(F change)
    {
        std::lock_guard lock(mutex_);
        change();
    }

    mutable std::mutex mutex_;
    std::vector<Input> inputs_;
    int enumerateError_ = 0;
    int setInputError_ = 0;
    int getInputError_ = 0;
    int queryError_ = 0;
    int requestBuffersError_ = 0;
    int current_ = 0;
    v4l2_std_id detected_ = 0;
    std::vector<int> inputsSet_;
    std::vector<v4l2_std_id> standardsSet_;
};

class ScriptedV4l2Device final : public V4l2Device {
public:
    explicit ScriptedV4l2Device(std::shared_ptr<V4l2Script> script) : script_(std::move(script)) {}

    int EnumerateInput(v4l2_input& input) override
    {
        std::lock_guard lock(script_->mutex_);
        if (script_->enumerateError_ != 0)
            return script_->enumerateError_;
        if (input.index >= script_->inputs_.size())
            return EINVAL;
        const V4l2Script::Input& scripted = script_->inputs_[input.index];
        std::strncpy(reinterpret_cast<char*>(input.name), scripted.name.c_str(), sizeof input.name - 1);
        input.type = scripted.type;
        return 0;
    }
    int SetInput(int index) override
    {
        std::lock_guard lock(script_->mutex_);
        if (script_->setInputError_ != 0)
            return script_->setInputError_;
        if (index < 0 || static_cast<size_t>(index) >= script_->inputs_.size())
            return EINVAL;
        script_->current_ = index;
        script_->inputsSet_.push_back(index);
        return 0;
    }
    int GetInput(int& index) override
    {
        std::lock_guard lock(script_->mutex_);
        index = script_->current_;
        return script_->getInputError_;
    }
    int QueryStandard(v4l2_std_id& standard) override
    {
        std::lock_guard lock(script_->mutex_);
        if (script_->queryError_ != 0)
            return script_->queryError_;
        standard = script_->detected_;
        return 0;
    }
    int SetStandard(v4l2_std_id standard) override
    {
        std::lock_guard lock(script_->mutex_);
        script_->standardsSet_.push_back(standard);
        return 0;
    }
    int RequestBuffers(v4l2_requestbuffers&) override
    {
        std::lock_guard lock(script_->mutex_);
        return script_->requestBuffersError_;
    }

private:
    std::shared_ptr<V4l2Script> script_;
};
