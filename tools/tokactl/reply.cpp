#include "reply.h"

#include <ostream>

#include "cli.h"

namespace tokactl {

Reply::Reply(const Output &o, const std::vector<std::string> &words) : o_(o), words_(words) {}

Reply::~Reply() {
    if (!o_.json) return;
    emit(o_.out, document());
}

Json Reply::document() const {
    Json d = Json::object();
    if (o_.line != 0) d["line"] = o_.line;
    if (node_) {
        for (auto item = node_->begin(); item != node_->end(); ++item) d[item.key()] = item.value();
        if (note_.code != 0) d["note"] = {{"status", note_.code}, {"message", note_.text}};
        return d;
    }
    if (!words_.empty()) {
        const std::string &command = words_[0];
        d["command"] = command;
        // make-image names a generation and a host file, not a node.
        const bool names_a_node = command != "make-image";
        if (names_a_node && (words_.size() > 1 || command == "tree"))
            d["path"] = words_.size() > 1 ? words_[1] : "";
        if (command == "do" && words_.size() > 2) d["action"] = words_[2];
    }
    if (usage_) {
        d["usage_error"] = *usage_;
        return d;
    }
    d["result"] = result_;
    d["status"] = status_ ? status_->code : 0;
    d["message"] = status_ ? status_->text : failure_.value_or("");
    if (file_) d["file"] = *file_;
    if (!takes_.is_null()) d["takes"] = takes_;
    if (!words_.empty() && words_[0] == "do") d["created"] = created_;
    return d;
}

int Reply::usage(const std::string &message) {
    if (o_.json) {
        usage_ = message;
    } else {
        o_.error() << message << "\n";
    }
    return kUsage;
}

int Reply::refused(const std::string &what, const LastStatus &status, uint32_t result) {
    if (!o_.json) return report_status(o_, what, status, result);
    result_ = result;
    status_ = status;
    return kFailed;
}

void Reply::takes(const std::string &subject, const ValueRule &rule, const std::string &parameter) {
    if (!o_.json) {
        o_.error() << subject << " takes " << rule.requirement() << "\n";
        return;
    }
    const Json fields = to_json(rule);
    takes_ = Json::object();
    if (!parameter.empty()) takes_["parameter"] = parameter;
    for (auto item = fields.begin(); item != fields.end(); ++item) takes_[item.key()] = item.value();
    takes_["text"] = rule.requirement();
}

void Reply::created(int32_t tag) {
    if (o_.json) {
        created_.push_back({{"path", path_of(tag)}, {"tag", tag}});
    } else {
        o_.out << "created " << path_of(tag) << "  (tag " << tag << ")\n";
    }
}

void Reply::done(const LastStatus &status) {
    if (o_.json) {
        status_ = status;
    } else {
        report_note(o_, status);
    }
}

void Reply::node(Json document) {
    node_ = std::move(document);
}

void Reply::note(const LastStatus &status) {
    if (o_.json) {
        note_ = status;
    } else {
        report_note(o_, status);
    }
}

void Reply::wrote(const std::string &file) {
    if (o_.json) {
        file_ = file;
    } else {
        o_.out << "wrote " << file << "\n";
    }
}

int Reply::failed(const std::string &message) {
    if (!o_.json) {
        o_.error() << message << "\n";
    } else {
        result_ = 1;
        failure_ = message;
    }
    return kFailed;
}

int report_opening_failure(const Output &o, uint32_t result) {
    if (!o.json) return report_failure(o, "opening the library", result);
    const LastStatus s = last_status();
    emit(o.out, {{"stage", "open"}, {"result", result}, {"status", s.code}, {"message", s.text}});
    return kFailed;
}

}  // namespace tokactl
