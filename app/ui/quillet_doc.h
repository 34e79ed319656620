#pragma once

// CQuilletDoc: the program's document. It holds no data: the packets live in the capture
// session of the view. Storing and loading do nothing; the modified flag is plain.

namespace quillet::ui {

class CQuilletDoc {
public:
    bool OnNewDocument() { return true; }
    void Serialize(bool /*storing*/) {}
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified) { modified_ = modified; }

private:
    bool modified_ = false;
};

} // namespace quillet::ui
