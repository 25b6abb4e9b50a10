-- Headless: opens a copy of the example with a mistake through Neovim's own
-- LSP client and the tarnvel.lua configuration, and checks that the
-- diagnostics arrive, that hover on a text index shows the text, and that
-- completion after `type=` offers xwing, and that a gesture on the live
-- preview comes back as an edit of the buffer. Exits 0 when all hold.
local failures = {}
local function expect(condition, what)
  if not condition then table.insert(failures, what) end
end

package.path = vim.env.TARNVEL_NVIM_DIR .. '/?.lua;' .. package.path
require('tarnvel').setup({ cmd = vim.env.TARNVEL_LSP })
vim.cmd('edit ' .. vim.env.TARNVEL_SOURCE)

local arrived = vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 50)
expect(arrived, 'no diagnostics arrived')
local found = false
for _, d in ipairs(vim.diagnostic.get(0)) do
  if d.code == 'object-type' and d.lnum == 8 then found = true end
end
expect(found, 'no object-type warning on line 9: ' .. vim.inspect(vim.diagnostic.get(0)))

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
expect(shown:find('Operation', 1, true), 'hover showed: ' .. vim.inspect(hover))

-- Line 9 (from 0: 8) reads `type=xwingg`: after `type=` type names.
local completion = request('textDocument/completion', 8, 5)
local offered = false
for _, item in ipairs(completion and (completion.items or completion) or {}) do
  if item.label == 'xwing' then offered = true end
end
expect(offered, 'completion did not offer xwing')

-- The live preview: a drag of Alpha (object 3) posted to the page's server
-- as the page posts it comes back as an edit Neovim makes in the buffer,
-- which then holds the new place, is modified, and takes it back on undo.
local client = vim.lsp.get_active_clients()[1]
local url
client.request('workspace/executeCommand', { command = 'tarnvel.preview', arguments = { vim.uri_from_bufnr(0) } },
  function(_, result) url = result and result.url end, 0)
vim.wait(10000, function() return url ~= nil end, 50)
expect(url and url:find('^http://127%.0%.0%.1:%d+/%?token=%x+$'), 'tarnvel.preview gave ' .. vim.inspect(url))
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

if #failures > 0 then
  io.stderr:write(table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
end
vim.cmd('qall!')
