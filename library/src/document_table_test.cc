/*
 * Checks the process-wide table of open Documents from registration to close, and the two ways of
 * opening a container into it. Handles are drawn, registered, looked up and closed through the
 * public functions, and the table itself is read through GetDocumentTable. Several tests copy the
 * table first and compare it afterwards, which shows whether a call added, dropped or replaced an
 * entry. Since the table outlives each test, the tests close the Documents they register.
 */
#include "qorv/document_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

// Registers an empty Document under a freshly drawn handle.
DocumentHandle AddDocument() {
  // Drawing does not reserve a handle: a later draw can return it again until CreateDocument has
  // registered it.
  const DocumentHandle handle = NewDocumentHandle();
  CreateDocument(handle);
  return handle;
}

// Scans upward from 1, so the result is a handle that could be drawn but has no entry now.
DocumentHandle UnregisteredHandle() {
  for (DocumentHandle h = 1;; ++h) {
    if (!GetDocumentTable().contains(h)) return h;
  }
}

ByteBuffer ValidContainer() {
  BodyBuilder body;
  // AddSection's result is the section index that AddInt takes, giving one section with one entry.
  body.AddInt(body.AddSection("s"), "k", 1);
  return WriteContainer(body.Build(), {});
}

TEST(CloseDocument, OfAnUnregisteredHandleChangesNothing) {
  const test::TableGuard guard;
  const DocumentHandle kept = AddDocument();
  const Document* keptDocument = FindDocument(kept);
  PutInt(const_cast<Document&>(*keptDocument), "s", "k", 1);
  // The copy holds pointers, so comparing it shows changed entries but not changed contents; the
  // section count is checked separately below.
  const DocumentTable before = GetDocumentTable();

  // 0 and 32768 lie just outside the drawable range of 1 to 32767, while the last handle lies
  // inside it but is free.
  for (DocumentHandle handle : {0, -1, 32768, INT_MIN, INT_MAX, UnregisteredHandle()}) {
    CloseDocument(handle);
    EXPECT_EQ(GetDocumentTable(), before) << handle;
  }
  ASSERT_EQ(FindDocument(kept), keptDocument);
  EXPECT_EQ(keptDocument->sections.size(), 1u);
  CloseDocument(kept);
  EXPECT_EQ(FindDocument(kept), nullptr);
  CloseDocument(kept);  // a second close is a close of an unregistered handle
}

TEST(SetPassKey, GivesARegisteredDocumentTheKeyOfThePass) {
  const test::TableGuard guard;
  const DocumentHandle handle = AddDocument();
  SetPassKey(handle, "pass");
  EXPECT_EQ(FindDocument(handle)->passKey, MakePassKey("pass"));
  SetPassKey(handle, "");
  EXPECT_EQ(FindDocument(handle)->passKey[0], 0);
  CloseDocument(handle);
}

TEST(SetPassKey, OfAnUnregisteredHandleAddsNothing) {
  const test::TableGuard guard;
  const DocumentTable before = GetDocumentTable();
  for (DocumentHandle handle : {0, -1, UnregisteredHandle()}) {
    SetPassKey(handle, "pass");
    // FindDocument returns nullptr for a missing entry and for a null one alike, so only this
    // comparison shows that no entry was added.
    EXPECT_EQ(GetDocumentTable(), before) << handle;
    EXPECT_EQ(FindDocument(handle), nullptr) << handle;
  }
}

TEST(CreateDocument, RegistersAnEmptyDocumentFoundByItsHandle) {
  const test::TableGuard guard;
  const DocumentHandle handle = NewDocumentHandle();
  ASSERT_EQ(FindDocument(handle), nullptr);
  Document& document = CreateDocument(handle);
  EXPECT_EQ(FindDocument(handle), &document);
  EXPECT_TRUE(document.sections.empty());
  EXPECT_TRUE(document.path.empty());
  EXPECT_EQ(document.passKey[0], 0);
  // Destroys the Document, so the reference above must not be used from here on.
  CloseDocument(handle);
  EXPECT_EQ(FindDocument(handle), nullptr);
}

TEST(NewDocumentHandle, DrawsUnusedHandlesFrom1To32767) {
  const test::TableGuard guard;
  std::set<DocumentHandle> drawn;
  for (int i = 0; i < 5000; ++i) {
    // The handle is 15 bits of the generator's state, with 0 drawn again: state 1 steps to
    // 2745024, and 2745024 >> 16 gives 41.
    const DocumentHandle handle = NewDocumentHandle();
    ASSERT_GE(handle, 1);
    ASSERT_LE(handle, 32767);
    ASSERT_FALSE(GetDocumentTable().contains(handle)) << handle;
    CreateDocument(handle);
    drawn.insert(handle);
  }
  EXPECT_EQ(drawn.size(), 5000u);
  for (DocumentHandle handle : drawn) CloseDocument(handle);
}

TEST(OpenDocument, RefusesWhileTheTableIsFull) {
  const test::TableGuard guard;
  const test::TempDir dir;
  const std::string path = dir.File("valid.qorv");
  ASSERT_TRUE(WriteFileBytes(path, ValidContainer()));
  const DocumentTable initial = GetDocumentTable();

  // CreateDocument does not check the limit, only the opening functions do, so the loop itself
  // must stop at MaxOpenDocuments.
  std::vector<DocumentHandle> handles;
  while (GetDocumentTable().size() < MaxOpenDocuments) handles.push_back(AddDocument());

  // With most handles taken, the generator still finds free ones.
  for (int i = 0; i < 1000; ++i) {
    // These handles stay unregistered, so they may repeat among themselves; they must only miss
    // the table's entries.
    const DocumentHandle handle = NewDocumentHandle();
    ASSERT_NE(handle, 0);
    ASSERT_FALSE(GetDocumentTable().contains(handle)) << handle;
  }

  const DocumentTable full = GetDocumentTable();
  Refusal why;
  // The limit is tested before the file is read, so even a valid container is refused.
  EXPECT_EQ(OpenDocument(path.c_str(), "", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::TooManyOpen);
  EXPECT_EQ(GetDocumentTable(), full);

  // One free place is enough, as opening is refused only at MaxOpenDocuments or more; the open
  // below fills it again.
  CloseDocument(handles.back());
  handles.pop_back();
  const DocumentHandle opened = OpenDocument(path.c_str(), "", why);
  ASSERT_GE(opened, 1) << DescribeRefusal(why);
  EXPECT_EQ(FindDocument(opened)->sections.size(), 1u);
  EXPECT_EQ(GetDocumentTable().size(), MaxOpenDocuments);

  EXPECT_EQ(OpenDocument(path.c_str(), "", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::TooManyOpen);

  CloseDocument(opened);
  for (DocumentHandle handle : handles) CloseDocument(handle);
  EXPECT_EQ(GetDocumentTable(), initial);
}

// Bytes read by the caller open as the same file would, and are refused for
// the same reasons, leaving nothing registered.
TEST(OpenDocumentFromBytes, OpensAndRefusesAsOpenDocumentDoes) {
  const test::TableGuard guard;
  const DocumentTable initial = GetDocumentTable();
  Refusal why;
  const DocumentHandle opened = OpenDocumentFromBytes(ValidContainer(), "-", "", why);
  ASSERT_GE(opened, 1) << DescribeRefusal(why);
  EXPECT_EQ(FindDocument(opened)->sections.size(), 1u);
  EXPECT_EQ(FindDocument(opened)->path, "-");
  CloseDocument(opened);

  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions sealed;
  sealed.pass = "secret";
  const ByteBuffer sealedContainer = WriteContainer(body.Build(), sealed);
  // The bytes are passed by value, so sealedContainer stays intact for the refusal without a pass
  // below.
  const DocumentHandle withPass = OpenDocumentFromBytes(sealedContainer, "-", "secret", why);
  ASSERT_GE(withPass, 1) << DescribeRefusal(why);
  CloseDocument(withPass);

  ByteBuffer wrongMagic = ValidContainer();
  // A single changed byte in an otherwise valid container, so the refusal can come from nothing
  // else.
  wrongMagic[3] = 'v';
  const struct {
    ByteBuffer bytes;
    RefusalReason reason;
  } refused[] = {{ByteBuffer(10, 'Q'), RefusalReason::TooShort},
                 {wrongMagic, RefusalReason::NotAContainer},
                 {sealedContainer, RefusalReason::CheckValueMismatch}};
  for (const auto& [bytes, reason] : refused) {
    EXPECT_EQ(OpenDocumentFromBytes(bytes, "-", "", why), -1);
    EXPECT_EQ(why.reason, reason) << DescribeRefusal(why);
    // The Document is registered before its bytes are parsed, so a refusal has to close it again
    // for the table to match.
    EXPECT_EQ(GetDocumentTable(), initial);
  }
}

}  // namespace
}  // namespace qorv
