-- Headless: opens a copy of the example with a mistake through Neovim's own
-- LSP client and the tarnvel.lua configuration, and checks that the
-- diagnostics arrive, that the buffer has the Vim syntax colours, the LSP
-- omnifunc (completing through the server) and the keys (K, gd, gr), that
-- hover on a text index shows the text, that completion after `type=`
-- offers xwing, that a lower-case .b and a reload share the folder's one
-- client, that the preview is opened with the system's opener and starts
-- where the cursor is, that a click on it moves the cursor, and that a
-- gesture on it comes back as an edit of the buffer. Exits 0 when all hold.
-- With TARNVEL_KEYS=off it checks only that `keys = false` sets no key.
local failures = {}
local function expect(condition, what)
  if not condition then table.insert(failures, what) end
end
local function finish()
  if #failures > 0 then
    io.stderr:write(table.concat(failures, '\n') .. '\n')
    vim.cmd('cquit 1')
  end
  vim.cmd('qall!')
end

package.path = vim.env.TARNVEL_NVIM_DIR .. '/?.lua;' .. package.path
require('tarnvel').setup({ cmd = vim.env.TARNVEL_LSP, keys = vim.env.TARNVEL_KEYS ~= 'off' })
vim.cmd('edit ' .. vim.env.TARNVEL_SOURCE)
local source_buf = vim.api.nvim_get_current_buf()

-- The keys are the buffer's own, set once the client is attached.
local function buffer_key(lhs)
  local map = vim.fn.maparg(lhs, 'n', false, true)
  return map.buffer == 1
end
vim.wait(10000, function() return #vim.lsp.buf_get_clients(0) > 0 end, 50)
if vim.env.TARNVEL_KEYS == 'off' then
  expect(#vim.lsp.buf_get_clients(0) == 1, 'no client attached')
  for _, lhs in ipairs({ 'K', 'gd', 'gr', '<Space>ca' }) do
    expect(not buffer_key(lhs), lhs .. ' is set with keys = false')
  end
  finish()
end
for _, lhs in ipairs({ 'K', 'gd', 'gr', '<Space>ca' }) do
  expect(buffer_key(lhs), lhs .. ' is not a key of the buffer')
end
-- The server offers no rename: no key for one.
expect(not buffer_key('<Space>rn'), 'a rename key without a rename')

-- Colours from the Vim syntax file, completion through the server.
expect(vim.b.current_syntax == 'tarnvel', 'syntax: ' .. vim.inspect(vim.b.current_syntax))
local section = vim.fn.synIDattr(vim.fn.synID(7, 2, 1), 'name')
expect(section == 'tarnvelSection', ':object_data is coloured as ' .. vim.inspect(section))
expect(vim.bo.omnifunc == 'v:lua.vim.lsp.omnifunc', 'omnifunc: ' .. vim.bo.omnifunc)

local arrived = vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 50)
expect(arrived, 'no diagnostics arrived')
local found = false
for _, d in ipairs(vim.diagnostic.get(0)) do
  -- With its notes in the message, as Neovim shows no related information.
  if d.code == 'object-type' and d.lnum == 8 and d.message:find("did you mean 'xwing'?", 1, true) then
    found = true
  end
end
expect(found, 'no object-type warning on line 9 with its note: ' .. vim.inspect(vim.diagnostic.get(0)))

local function request(method, line, character)
  local params = {
    textDocument = vim.lsp.util.make_text_document_params(),
    position = { line = line, character = character },
  }
  local results = vim.lsp.buf_request_sync(0, method, params, 10000) or {}
  for _, response in pairs(results) do
    if response.result then return response.result end
  end
  return nil
end

-- Line 68 (from 0: 67) reads `header=0, 1`: text 1, the first of :text_data.
local hover = request('textDocument/hover', 67, 10)
local shown = hover and hover.contents and hover.contents.value or ''
expect(shown:find('text 1: Operation', 1, true), 'hover showed: ' .. vim.inspect(hover))

-- Line 9 (from 0: 8) reads `type=xwingg`: after `type=` type names.
local completion = request('textDocument/completion', 8, 5)
local offered = false
for _, item in ipairs(completion and (completion.items or completion) or {}) do
  if item.label == 'xwing' then offered = true end
end
expect(offered, 'completion did not offer xwing')

-- The buffer's omnifunc (CTRL-X CTRL-O) completes through the server: on
-- `type=xw` it offers xwing from the value's start. It completes only in
-- Insert mode, which a headless run is not in while this runs: the mode is
-- given as Insert, and what it would hand to complete() is kept.
local omni_line = vim.api.nvim_buf_get_lines(0, 8, 9, false)[1]
vim.api.nvim_buf_set_lines(0, 8, 9, false, { 'type=xw' })
vim.api.nvim_win_set_cursor(0, { 9, 7 })
local omnifunc = loadstring('return ' .. vim.bo.omnifunc:gsub('^v:lua%.', ''))()
local completed
local mode, complete = vim.fn.mode, vim.fn.complete
vim.fn.mode = function() return 'i' end
vim.fn.complete = function(column, matches) completed = { column = column, matches = matches } end
omnifunc(1, '')
omnifunc(0, 'xw')
vim.wait(5000, function() return completed ~= nil end, 50)
vim.fn.mode, vim.fn.complete = mode, complete
local omni_words = {}
for _, match in ipairs(completed and completed.matches or {}) do table.insert(omni_words, match.word) end
expect(completed and completed.column == 6 and vim.tbl_contains(omni_words, 'xwing'),
  'omnifunc completed ' .. vim.inspect(completed))
vim.api.nvim_buf_set_lines(0, 8, 9, false, { omni_line })
vim.bo.modified = false

-- The keys at work: gd on the 3 of `d_id=110, 3` (line 81) goes to the
-- object Alpha (the :object of line 34 up to its :eobject), gr on it
-- fills the quickfix list with its uses, K opens the hover window.
vim.api.nvim_win_set_cursor(0, { 81, 10 })
vim.api.nvim_feedkeys('gd', 'x', false)
local jumped = vim.wait(5000, function()
  local row = vim.api.nvim_win_get_cursor(0)[1]
  return row >= 34 and row <= 42
end, 50)
expect(jumped, 'gd went to ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))
vim.api.nvim_win_set_cursor(0, { 81, 10 })
vim.fn.setqflist({})
vim.api.nvim_feedkeys('gr', 'x', false)
expect(vim.wait(5000, function() return #vim.fn.getqflist() > 0 end, 50), 'gr listed no reference')
vim.cmd('cclose')
vim.api.nvim_set_current_buf(source_buf)
vim.api.nvim_win_set_cursor(0, { 68, 10 })
vim.api.nvim_feedkeys('K', 'x', false)
local hover_text = ''
expect(vim.wait(5000, function()
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(win).relative ~= '' then
      hover_text = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), '\n')
      if hover_text:find('text 1: Operation', 1, true) then return true end
    end
  end
  return false
end, 50), 'K showed ' .. vim.inspect(hover_text))
vim.api.nvim_feedkeys(vim.api.nvim_replace_termcodes('<Esc>', true, false, true), 'x', false)
for _, win in ipairs(vim.api.nvim_list_wins()) do
  if vim.api.nvim_win_get_config(win).relative ~= '' then vim.api.nvim_win_close(win, true) end
end

-- One client for the folder: a lower-case .b beside the source and a
-- reload with :e! attach to it instead of starting another.
vim.cmd('edit ' .. vim.env.TARNVEL_LOWER)
expect(vim.bo.filetype == 'tarnvel', 'a .b file has the file type ' .. vim.inspect(vim.bo.filetype))
vim.wait(5000, function() return #vim.lsp.buf_get_clients(0) > 0 end, 50)
vim.cmd('buffer ' .. source_buf)
vim.cmd('edit!')
vim.wait(500)
expect(#vim.lsp.get_active_clients() == 1, #vim.lsp.get_active_clients() .. ' clients for one folder')
for _, buf in ipairs({ source_buf, vim.fn.bufnr(vim.env.TARNVEL_LOWER) }) do
  expect(#vim.lsp.buf_get_clients(buf) == 1, 'buffer ' .. buf .. ' has ' .. #vim.lsp.buf_get_clients(buf) .. ' clients')
end

-- The live preview: a drag of Alpha (object 3) posted to the page's server
-- as the page posts it comes back as an edit Neovim makes in the buffer,
-- which then holds the new place, is modified, and takes it back on undo.
-- :TarnvelPreview with the cursor on the second page's `header=0, 3`: the
-- page starts there, on that page at the header's time.
local header_row = vim.fn.search('^header=0, 3$', 'n')
expect(header_row > 0, 'no header=0, 3 line')
local header_page = -1
for _, line in ipairs(vim.api.nvim_buf_get_lines(0, 0, header_row, false)) do
  if line == ':page' then header_page = header_page + 1 end
end
vim.api.nvim_win_set_cursor(0, { header_row, 3 })
vim.cmd('TarnvelPreview')

local client = vim.lsp.get_active_clients()[1]
local url
client.request('workspace/executeCommand', { command = 'tarnvel.preview', arguments = { vim.uri_from_bufnr(0) } },
  function(_, result) url = result and result.url end, 0)
vim.wait(10000, function() return url ~= nil end, 50)
expect(url and url:find('^http://127%.0%.0%.1:%d+/%?token=%x+$'), 'tarnvel.preview gave ' .. vim.inspect(url))
-- The server asked for the page to be shown: the system's opener (a
-- stand-in for xdg-open on the PATH) got its address.
local opened = vim.wait(5000, function()
  return vim.fn.filereadable(vim.env.TARNVEL_OPENED) == 1 and vim.fn.readfile(vim.env.TARNVEL_OPENED)[1] == url
end, 50)
expect(opened, 'the opener was not given ' .. vim.inspect(url))
-- The page's event stream, as the page reads it when it connects: the move
-- to where the cursor was.
if url then
  local reveal = 'event: reveal\ndata: {"page":' .. header_page .. ',"tick":0}'
  local stream = ''
  vim.wait(5000, function()
    stream = vim.fn.system({ 'curl', '-sN', '--max-time', '1', (url:gsub('/%?', '/events?')) })
    return stream:find(reveal, 1, true) ~= nil
  end, 100)
  expect(stream:find(reveal, 1, true), 'the preview did not start at the cursor: ' .. vim.inspect(stream))
end

-- A click on the page's text of line 68 (`header=0, 1`) moves the cursor
-- there, posted as the page posts it.
if url then
  vim.api.nvim_win_set_cursor(0, { 1, 0 })
  -- The server takes a click once it has assembled the text (it answers
  -- 409 before, as no page can be clicked then): posted until taken.
  local posted = vim.wait(5000, function()
    vim.fn.system({ 'curl', '-sf', '-X', 'POST', '--data-binary', '', (url:gsub('/%?', '/show?line=68&')) })
    return vim.v.shell_error == 0
  end, 100)
  expect(posted, 'the click was never taken')
  local moved = vim.wait(5000, function() return vim.api.nvim_win_get_cursor(0)[1] == 68 end, 50)
  expect(moved, 'the click left the cursor at ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))
  expect(vim.api.nvim_get_current_buf() == source_buf, 'the click showed another buffer')
end
local alpha = vim.fn.search('^coords0=3000, -200, 0$', 'n')
expect(alpha > 0, 'no coords0 line of Alpha')
if url and alpha > 0 then
  -- The version the page was drawn at, from the page itself.
  local page = table.concat(vim.fn.systemlist({ 'curl', '-sf', url }), '\n')
  local data = page:match('<script id="briefing%-data" type="application/json">(.-)</script>')
  local version = data and vim.json.decode(data).live.version
  expect(version ~= nil, 'no version in the page')
  local gesture = vim.json.encode({ version = version, kind = 'move_object', page = 0, tick = 120,
    object = 3, x = 1234, y = -567 })
  -- Posted without blocking: the server asks Neovim for the edit before
  -- it answers.
  local answer = {}
  vim.fn.jobstart({ 'curl', '-sf', '-X', 'POST', '--data-binary', gesture, url:gsub('/%?', '/edit?') }, {
    stdout_buffered = true,
    on_stdout = function(_, lines) answer = lines end,
  })
  local edited = vim.wait(10000, function()
    return vim.api.nvim_buf_get_lines(0, alpha - 1, alpha, false)[1] == 'coords0=1234, -567, 0'
  end, 50)
  expect(edited, 'the drag was not made: ' .. vim.api.nvim_buf_get_lines(0, alpha - 1, alpha, false)[1])
  expect(vim.bo.modified, 'the buffer is not modified after the drag')
  vim.wait(5000, function() return #answer > 0 and answer[1] ~= '' end, 50)
  expect(table.concat(answer):find('"sent":true', 1, true), 'the page was told ' .. vim.inspect(answer))
  vim.cmd('undo')
  expect(vim.api.nvim_buf_get_lines(0, alpha - 1, alpha, false)[1] == 'coords0=3000, -200, 0', 'undo did not take the drag back')
end

finish()
