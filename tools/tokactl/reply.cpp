/*
 * Collects what a command reports and writes it as text at once, or as one JSON document when the
 * Reply is destroyed. In JSON mode the reporting methods only store their facts, and document()
 * then chooses the shape: a shown node first, then a usage error, then a result. The Output is
 * held by reference, so it must outlive the Reply.
 */
#include "reply.h"

#include <ostream>

#include "cli.h"
#include "usage.h"

namespace tokactl {

namespace {

// The node a command's words name, as its document gives it: the PATH (tree's after its options), and
// the action of `do` unless the word holds '=' (a parameter typed where the action belongs, whose value
// may be a secret). make-image names a generation and a host file, not a node.
void add_subject(Json &d, const std::vector<std::string> &words) {
    const std::string &command = words[0];
    if (command == "make-image") return;
    if (command == "tree") {
        TreeArgs t;
        // parse_tree_args returns a mistake or nothing, so the negation means the words parsed. If
        // they did not, the document carries no path.
        if (!parse_tree_args(std::vector<std::string>(words.begin() + 1, words.end()), &t))
            d["path"] = t.path;
        return;
    }
    if (words.size() > 1) d["path"] = words[1];
    if (command == "do" && words.size() > 2 && words[2].find('=') == std::string::npos)
        d["action"] = words[2];
}

}  // namespace

Reply::Reply(const Output &o, const std::vector<std::string> &words) : o_(o), words_(words) {}

// A command that stored nothing still gets a document, with result 0, status 0 and an empty
// message, so silence reads as success.
Reply::~Reply() {
    if (!o_.json) return;
    emit(o_.out, document(), o_.pretty);
}

Json Reply::document() const {
    Json d = Json::object();
    if (o_.line != 0) d["line"] = o_.line;
    d["command"] = words_.empty() ? Json(nullptr) : Json(words_[0]);
    if (node_) {
        // The node's keys are merged into the document after "line" and "command", not nested
        // under a key of their own. No "result" or "status" is added here, only a note if one was
        // left.
        for (auto item = node_->begin(); item != node_->end(); ++item) d[item.key()] = item.value();
        if (note_.code != 0) d["note"] = {{"status", note_.code}, {"message", note_.text}};
        return d;
    }
    if (!words_.empty()) add_subject(d, words_);
    if (usage_) {
        d["usage_error"] = *usage_;
        if (!usage_line_.empty()) d["usage"] = usage_line_;
        return d;
    }
    if (opening_) d["stage"] = "open";
    d["result"] = result_;
    d["status"] = status_ ? status_->code : 0;
    // failed() stores a message without a status, and the library's refusals store a status; with
    // neither, the message is empty.
    d["message"] = status_ ? status_->text : failure_.value_or("");
    if (file_) d["file"] = *file_;
    if (!takes_.is_null()) d["takes"] = takes_;
    // Present for every `do` that reached the library without a usage error, even as an empty
    // array, so a script need not test for the key.
    if (!opening_ && !words_.empty() && words_[0] == "do") d["created"] = created_;
    return d;
}

int Reply::usage(const std::string &message, const std::string &usage_line) {
    if (o_.json) {
        usage_ = message;
        usage_line_ = usage_line;
    } else {
        o_.error() << message << "\n";
        if (!usage_line.empty()) o_.err << "usage: " << usage_line << "\n";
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
    // Copied key by key because the object keeps insertion order: "parameter" comes first and
    // "text" last.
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
        // No library call gave a result here, so 1 marks the failure in the document.
        result_ = 1;
        failure_ = message;
    }
    return kFailed;
}

int Reply::opening_failed(uint32_t result) {
    if (!o_.json) return report_failure(o_, "opening the library", result);
    opening_ = true;
    result_ = result;
    // Taken at once, while the status left by the failed opening is still the last one.
    status_ = last_status();
    return kFailed;
}

}  // namespace tokactl
