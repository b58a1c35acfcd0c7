// "LWM: Dynamic Request": requesters built control by control and shown through the shared
// dialog machinery (script or terminal).  Controls: 1 text field, 2 integer, 3 float, 6 vector,
// 8 boolean, 9 choice, 12 text lines (shown, never a value).
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "headless/common/host_core.h"
#include "services.h"

// The record the C interface names; its contents are the host's own.
struct Requester {
    std::string title;
    std::vector<qh::DialogControl> controls;  // in add order; handle n is controls[n - 1]
    int failingAddition = 0;                  // the 1-based addition a script makes fail
    int additions = 0;
    // Every text handed out by getRequesterValue, alive until the requester is destroyed.
    std::deque<std::string> handedOut;
};

namespace qm {

namespace {

// The item or line list of a description, up to its null entry.
std::vector<std::string> copyList(const char *const *items) {
    std::vector<std::string> out;
    if (items)
        for (size_t i = 0; items[i]; ++i) out.push_back(items[i]);
    return out;
}

// A text record's text: zero-terminated, or cut at a positive length field.
std::string textOf(const RequestValue *v) {
    if (v->type != QDL_TYPE_TEXT || !tvText(v)) return std::string();
    const char *t = tvText(v);
    int32_t length = tvTextLength(v);
    return length > 0 ? std::string(t, strnlen(t, size_t(length))) : std::string(t);
}

qh::DialogControl *controlOf(Requester *r, int handle) {
    if (!r || handle < 1 || handle > static_cast<int>(r->controls.size())) return nullptr;
    return &r->controls[handle - 1];
}

// Each entry answers its failure result when it runs out of memory (see qh::guarded): no
// requester, no control, nothing set, a cancel.
Requester *createRequester(const char *title) {
    return qh::guarded<Requester *>(nullptr, [&]() -> Requester * {
        std::string t = title ? title : "";
        if (qh::takeCreateFailure(t)) return nullptr;
        auto r = std::make_unique<Requester>();
        r->title = t;
        r->failingAddition = qh::takeAddControlFailure(t);
        return r.release();
    });
}

int addControl(Requester *r, const char *label, const ControlDescription *d) {
    if (!r || !d) return -1;
    if (++r->additions == r->failingAddition) return -1;
    qh::DialogControl c;
    c.label = label ? label : "";
    c.type = d->type;
    switch (d->type) {
    case QDL_TYPE_TEXT:
    case QDL_TYPE_INTEGER:
    case QDL_TYPE_FLOAT:
    case QDL_TYPE_VECTOR:
    case QDL_TYPE_BOOLEAN:
        break;
    case QDL_TYPE_CHOICE:
        c.items = copyList(d->data.items);
        break;
    case QDL_TYPE_TEXTLINES:
        c.items = copyList(d->data.items);
        c.valueControl = false;
        break;
    default:
        return -1;  // a control type this host does not have
    }
    r->controls.push_back(std::move(c));
    return static_cast<int>(r->controls.size());
}

int addRequesterControl(Requester *r, const char *label, const ControlDescription *d) {
    return qh::guarded(-1, [&] { return addControl(r, label, d); });
}

// Sets a control from a record, read by the control's own type.  1 done, 0 no such value
// control.
int setValue(Requester *r, int handle, const RequestValue *v) {
    qh::DialogControl *c = controlOf(r, handle);
    if (!c || !v || !c->valueControl) return 0;
    switch (c->type) {
    case QDL_TYPE_TEXT:
        c->value.text = textOf(v);
        break;
    case QDL_TYPE_FLOAT:
        c->value.vec[0] = v->vec[0];
        break;
    case QDL_TYPE_VECTOR:
        for (int k = 0; k < 3; ++k) c->value.vec[k] = v->vec[k];
        break;
    case QDL_TYPE_CHOICE:
        // An index beyond the items shows the first item.
        c->value.integer =
            v->integer >= 0 && size_t(v->integer) < c->items.size() ? v->integer : 0;
        break;
    default:
        c->value.integer = v->integer;
        break;
    }
    return 1;
}

int setRequesterValue(Requester *r, int handle, const RequestValue *v) {
    return qh::guarded(0, [&] { return setValue(r, handle, v); });
}

// Fills the record's type and value the way a union member is written: only those bytes.
int getValue(Requester *r, int handle, RequestValue *v) {
    qh::DialogControl *c = controlOf(r, handle);
    if (!c || !v || !c->valueControl) return 0;
    switch (c->type) {
    case QDL_TYPE_TEXT: {
        std::string &copy = r->handedOut.emplace_back(c->value.text);
        tvSetText(v, copy.data(), static_cast<int32_t>(copy.size()));
        break;
    }
    case QDL_TYPE_FLOAT:
        v->type = QDL_TYPE_FLOAT;
        v->vec[0] = c->value.vec[0];
        break;
    case QDL_TYPE_VECTOR:
        v->type = QDL_TYPE_VECTOR;
        for (int k = 0; k < 3; ++k) v->vec[k] = c->value.vec[k];
        break;
    default:
        v->type = c->type;
        v->integer = c->value.integer;
        break;
    }
    return 1;
}

int getRequesterValue(Requester *r, int handle, RequestValue *v) {
    return qh::guarded(0, [&] { return getValue(r, handle, v); });
}

// Shows the requester; a cancel leaves every control as it was.
int postRequester(Requester *r) {
    if (!r) return 0;
    return qh::guarded(0, [&] {
        std::vector<qh::DialogControl> shown = r->controls;
        if (qh::showDialog(r->title, shown, nullptr) != qh::Press::Ok) return 0;
        r->controls = std::move(shown);
        return 1;
    });
}

void destroyRequester(Requester *r) { delete r; }

DynamicRequestFuncs gRequests = {createRequester,   addRequesterControl, setRequesterValue,
                                 getRequesterValue, postRequester,       destroyRequester};

}  // namespace

DynamicRequestFuncs *requestService() { return &gRequests; }

}  // namespace qm
